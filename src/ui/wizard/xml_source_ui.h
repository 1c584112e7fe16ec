#pragma once

#include "source/xml_reader.h"
#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/data_convert_view.h"
#include "ui/wizard/ui_package.h"

#include <QLabel>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QModelIndex;
class QPlainTextEdit;
class QToolButton;
class QTreeView;

namespace lorvane {

class FileNameEdit;
class TextGrid;
class WizardDlg;
class XmlNodeTreeModel;
class XmlSourceOptions;

// Base of the source areas' packages.
class SourceUIPackage : public PartUIPackage {
public:
    // "SetType1To1"; the folder import's first-file page has "SetTypeNTo1".
    QString SetType = QStringLiteral("SetType1To1");
};

// The controls of the XML source page, by component name; all ten are required. A page whose file
// comes from elsewhere (the folder's first file) has its file box disabled.
class XmlSourceUIPackage final : public SourceUIPackage {
    LORVANE_RTTI_CLASS(TXmlSourceUIPackage)
public:
    void BindControls(QWidget* form) override;

    QPointer<QLabel> lblDataFile;
    QPointer<FileNameEdit> edtDataFile;
    QPointer<QComboBox> cbbShowAs;
    QPointer<QTreeView> tvNodes;
    QPointer<QPlainTextEdit> edtFileContent;
    QPointer<QComboBox> cbbSublevel;
    QPointer<QComboBox> cbbRecordOn;
    QPointer<QLabel> lblValueNode;
    QPointer<QLabel> lblRows;
    QPointer<TextGrid> grdSheet;
    // Optional: the recently opened files beside the file box.
    QPointer<QToolButton> btnRecentFiles;
    // Under Record On (made there when the form has none): read every group of the record path,
    // with the row counts of both ways; find the columns in every record of the file.
    QPointer<QCheckBox> chkAllGroups;
    QPointer<QCheckBox> chkScanAll;
    QPointer<QLabel> lblGroupCounts;
    // Optional: the lines on what the rows leave out of the file.
    QPointer<QLabel> lblLeftOut;
};

// The source page's behaviour: the file, its lazily filled element tree, the record element, the
// sublevel and record-on choices, and the preview of the first records.
class XmlSourceView final : public DataConvertView {
    Q_OBJECT
public:
    static constexpr int kPreviewRows = 20;
    // The left-out lines the page shows; the tooltip holds them all.
    static constexpr int kLeftOutLines = 4;
    static constexpr int kLeftOutWalkOnThread = 20000;
    static constexpr int kPreviewChars = 600;
    static constexpr int kMaxColumnWidth = 300;

    explicit XmlSourceView(XmlSourceUIPackage& package);
    ~XmlSourceView() override;

    bool Check() override;

    // Puts the name into the file box and loads the file; false when it is missing.
    bool SetFile(const QString& name);
    // Loads the file box's file: text display, tree, first record element. False when it is missing.
    bool LoadFile();
    void SetRecordPath(const QString& path);
    void SetSublevel(int sublevel);
    void SetRecordOn(const QString& recordOn);

    QString FileName() const;
    QString RecordPath() const { return recordPath_; }
    int Sublevel() const;
    QString RecordOn() const;
    bool AllGroups() const;
    void SetAllGroups(bool on);
    bool ScanAll() const;
    XmlNodeTreeModel& Tree() const { return *model_; }
    XmlReader& Reader() { return reader_; }
    // Whether the tree and the preview show a file (the last load found its file).
    bool FileLoaded() const { return fileLoaded_; }

    // The settings-store key of the recently opened XML files.
    static QString RecentFilesKey();

private:
    void fileBoxChanged();
    void recordElementChanged();
    void sublevelChosen();
    void recordOnChosen();
    void groupsChosen();
    // The check box's text: the rows with every group and with the first only.
    void showGroupCounts();
    void showLeftOut();
    // The Record On box fits its longest choice.
    void fitRecordOnBox();
    void showAsChanged();
    void nodeExpanded(const QModelIndex& index);

    // Fills a node's children from the reader (nothing when filled already).
    void fillChildren(const QModelIndex& index);
    // Fills the node and shows it expanded, which selects it.
    void expandNode(const QModelIndex& index);
    void selectNode(const QModelIndex& index);
    // Preview with the record-on choice cleared, then the record-on candidates.
    void previewAndCandidates();
    void preview();
    void openRecordPath();
    void fillRecentMenu();
    WizardDlg* page() const;

    XmlSourceUIPackage& p_;
    XmlReader reader_;
    XmlNodeTreeModel* model_;
    QString recordPath_;
    QString loadedFile_; // the file the tree and the preview show
    bool clearRecordOn_ = false;
    bool fileLoaded_ = false;
    bool inCode_ = false; // the page itself selects or expands a node
    int holdChange_ = 0;  // a file is loading: its steps are one change
};

// Moves the XML source options to and from the source page.
class XmlSourceController final : public SourceController {
    LORVANE_RTTI_CLASS(TXmlSourceController)
public:
    void CreateView() override;
    void SetOptions(DataConvertModel* options) override;
    void SaveToOptions() override;
    void LoadFromOptions() override;
    void SetDataFile(const QString& fileName) override;

    XmlSourceView* SourceView() const { return static_cast<XmlSourceView*>(View()); }
    XmlSourceOptions* SourceOptions() const { return options_; }

private:
    XmlSourceOptions* options_ = nullptr;
};

} // namespace lorvane
