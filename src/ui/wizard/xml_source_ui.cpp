/*
 * Drives the wizard's XML source page. The package binds the form's widgets and adds the group
 * check boxes and a count label when the form lacks them. The view loads a file into a preview
 * text, a lazily filled element tree and a sample grid through an XmlReader that is opened fresh
 * for each operation. Choosing a tree node sets the record path and refills the grid and the
 * Record On choices; Sublevel, Record On and the check boxes rerun the preview. The controller
 * moves these choices to and from XmlSourceOptions, and EventOpen, DoChange, inCode_ and
 * holdChange_ keep the page's own selections from notifying twice.
 */
#include "ui/wizard/xml_source_ui.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "app/ui_services.h"
#include "platform/settings_store.h"
#include "platform/strings.h"
#include "source/xml_document_cache.h"
#include "source/xml_source_options.h"
#include "ui/ui_error.h"
#include "ui/widgets/busy_work.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/text_grid.h"
#include "ui/widgets/wait_cursor.h"
#include "ui/wizard/wizard_dlg.h"
#include "ui/wizard/xml_file_text.h"
#include "ui/wizard/xml_node_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFileInfo>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QTreeView>

namespace lorvane {

namespace {

// Keys passed to EventOpen and named after the control and its event.
const QString kFileChange = QStringLiteral("edtDataFile.OnChange");
const QString kTreeChange = QStringLiteral("tvNodes.OnChange");
const QString kSublevelChange = QStringLiteral("cbbSublevel.OnChange");
const QString kRecordOnChange = QStringLiteral("cbbRecordOn.OnChange");
const QString kGroupsChange = QStringLiteral("chkAllGroups.OnChange");

// The reader holds nothing between the page's operations.
class ReaderClosed final {
public:
    // Closing on entry drops whatever an earlier operation left open; closing in the destructor
    // also runs when Open or a read throws.
    explicit ReaderClosed(XmlReader& reader) : reader_(reader) { reader_.Close(); }
    ~ReaderClosed() { reader_.Close(); }
    ReaderClosed(const ReaderClosed&) = delete;
    ReaderClosed& operator=(const ReaderClosed&) = delete;

private:
    XmlReader& reader_;
};

} // namespace

// ---- package

void XmlSourceUIPackage::BindControls(QWidget* form) {
    lblDataFile = FindRequired<QLabel>(form, QStringLiteral("lblDataFile"));
    edtDataFile = FindRequired<FileNameEdit>(form, QStringLiteral("edtDataFile"));
    cbbShowAs = FindRequired<QComboBox>(form, QStringLiteral("cbbShowAs"));
    tvNodes = FindRequired<QTreeView>(form, QStringLiteral("tvNodes"));
    edtFileContent = FindRequired<QPlainTextEdit>(form, QStringLiteral("edtFileContent"));
    cbbSublevel = FindRequired<QComboBox>(form, QStringLiteral("cbbSublevel"));
    cbbRecordOn = FindRequired<QComboBox>(form, QStringLiteral("cbbRecordOn"));
    lblValueNode = FindRequired<QLabel>(form, QStringLiteral("lblValueNode"));
    lblRows = FindRequired<QLabel>(form, QStringLiteral("lblRows"));
    grdSheet = FindRequired<TextGrid>(form, QStringLiteral("grdSheet"));
    btnRecentFiles = FindOptional<QToolButton>(form, QStringLiteral("btnRecentFiles"));
    chkAllGroups = FindOptional<QCheckBox>(form, QStringLiteral("chkAllGroups"));
    chkScanAll = FindOptional<QCheckBox>(form, QStringLiteral("chkScanAll"));
    lblLeftOut = FindOptional<QLabel>(form, QStringLiteral("lblLeftOut"));
    // A form without them gets them in the rows under Record On.
    QFormLayout* rows = nullptr;
    // Finds the form layout that holds Record On; getWidgetPosition leaves row at -1 for a widget
    // that is not in the layout.
    for (QFormLayout* layout : form->findChildren<QFormLayout*>()) {
        int row = -1;
        QFormLayout::ItemRole role;
        layout->getWidgetPosition(cbbRecordOn, &row, &role);
        if (row >= 0) {
            rows = layout;
            break;
        }
    }
    // Does nothing when the form already has the box or no layout holds Record On. Each box goes
    // into the row just below Record On, so the second one added ends up above the first.
    auto add = [&](QPointer<QCheckBox>& box, const char* name, const QString& text) {
        if (box || !rows)
            return;
        int row = -1;
        QFormLayout::ItemRole role;
        rows->getWidgetPosition(cbbRecordOn, &row, &role);
        box = new QCheckBox(text, cbbRecordOn->parentWidget());
        box->setObjectName(QString::fromLatin1(name));
        // The counts in its text must not widen the options at the tree's cost.
        box->setSizePolicy(QSizePolicy::Ignored, box->sizePolicy().verticalPolicy());
        rows->insertRow(row + 1, box); // across the caption column too: room for the counts
    };
    // The tab order is only set when this page created both boxes itself.
    const bool added = !chkScanAll && !chkAllGroups;
    // Scan All is inserted first, then All Groups above it, giving Record On, Every group, Scan
    // the whole file.
    add(chkScanAll, "chkScanAll", QStringLiteral("Scan the whole file"));
    add(chkAllGroups, "chkAllGroups", QStringLiteral("Every group"));
    if (added && chkScanAll && chkAllGroups) {
        // Tab reaches them where they stand, under Record On, not after the page's buttons.
        QWidget::setTabOrder(cbbRecordOn, chkAllGroups);
        QWidget::setTabOrder(chkAllGroups, chkScanAll);
    }
    // The label goes into the row just below the All Groups box.
    if (chkAllGroups && !lblGroupCounts && rows) {
        // The counts go on a line of their own: beside the check box they were cut off.
        int row = -1;
        QFormLayout::ItemRole role;
        rows->getWidgetPosition(chkAllGroups, &row, &role);
        lblGroupCounts = new QLabel(chkAllGroups->parentWidget());
        lblGroupCounts->setObjectName(QStringLiteral("lblGroupCounts"));
        lblGroupCounts->setWordWrap(true);
        lblGroupCounts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        rows->insertRow(row + 1, lblGroupCounts);
    }
    // Only SetType1To1 lets the user pick the file. For other types the box stays disabled, and
    // Check then skips its empty-name test.
    if (SetType != QStringLiteral("SetType1To1")) {
        edtDataFile->setEnabled(false);
        if (btnRecentFiles)
            btnRecentFiles->setEnabled(false);
    }
}

// ---- view

QString XmlSourceView::RecentFilesKey() { return kAppRegistryKey + QStringLiteral("\\XmlFileList"); }

// model_ is a child of the view, so it is destroyed with it.
XmlSourceView::XmlSourceView(XmlSourceUIPackage& package) : p_(package), model_(new XmlNodeTreeModel(this)) {
    RegisterEvent(QStringLiteral("edtDataFile"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("tvNodes"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("cbbSublevel"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("cbbRecordOn"), QStringLiteral("OnChange"));

    p_.tvNodes->setModel(model_);
    connect(p_.edtDataFile, &FileNameEdit::textChanged, this, [this] {
        // GuardUi wraps each handler, and EventOpen can hold the event back.
        if (EventOpen(kFileChange))
            GuardUi([this] { fileBoxChanged(); });
    });
    // The user's clicks and expansions; the page's own selections run the same steps itself, so
    // that their failures reach the operation that caused them.
    connect(p_.tvNodes->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // inCode_ is set while the page moves the selection itself; selectNode then runs
        // recordElementChanged directly.
        if (!inCode_ && EventOpen(kTreeChange))
            GuardUi([this] { recordElementChanged(); });
    });
    connect(p_.tvNodes, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!inCode_)
            GuardUi([this, index] { nodeExpanded(index); });
    });
    connect(p_.cbbSublevel, &QComboBox::activated, this, [this] {
        if (EventOpen(kSublevelChange))
            GuardUi([this] { sublevelChosen(); });
    });
    connect(p_.cbbRecordOn, &QComboBox::activated, this, [this] {
        if (EventOpen(kRecordOnChange))
            GuardUi([this] { recordOnChosen(); });
    });
    // Only toggles which of the tree and the text is visible, so no event gate is needed.
    connect(p_.cbbShowAs, &QComboBox::currentIndexChanged, this, [this] { showAsChanged(); });
    for (QCheckBox* box : {p_.chkAllGroups.data(), p_.chkScanAll.data()})
        if (box)
            connect(box, &QCheckBox::clicked, this, [this, box] {
                if (EventOpen(kGroupsChange))
                    GuardUi([this, box] {
                        groupsChosen();
                        // The change is reported against the box that was clicked.
                        DoChange(box);
                    });
            });
    fitRecordOnBox();
    if (p_.btnRecentFiles) {
        if (!p_.btnRecentFiles->menu())
            p_.btnRecentFiles->setMenu(new QMenu(p_.btnRecentFiles));
        connect(p_.btnRecentFiles->menu(), &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
        // Filled at once so the button's enabled state is right before the menu is first opened.
        fillRecentMenu();
    }
}

XmlSourceView::~XmlSourceView() {
    // The tree gives up the model before model_, a child of this view, is destroyed.
    if (p_.tvNodes && p_.tvNodes->model() == model_)
        p_.tvNodes->setModel(nullptr);
}

// Null when the tree's window is not a WizardDlg; LoadFile then skips the busy display.
WizardDlg* XmlSourceView::page() const { return qobject_cast<WizardDlg*>(p_.tvNodes->window()); }

QString XmlSourceView::FileName() const { return p_.edtDataFile->text(); }

int XmlSourceView::Sublevel() const {
    bool ok = false;
    const int n = p_.cbbSublevel->currentText().toInt(&ok);
    // Any text that is not a number counts as sublevel 1.
    return ok ? n : 1;
}

QString XmlSourceView::RecordOn() const { return p_.cbbRecordOn->currentText(); }

// A form without the box counts as unchecked, and so does ScanAll below.
bool XmlSourceView::AllGroups() const { return p_.chkAllGroups && p_.chkAllGroups->isChecked(); }

bool XmlSourceView::ScanAll() const { return p_.chkScanAll && p_.chkScanAll->isChecked(); }

void XmlSourceView::SetAllGroups(bool on) {
    if (p_.chkAllGroups)
        p_.chkAllGroups->setChecked(on);
}

void XmlSourceView::groupsChosen() {
    // Without a loaded file there is nothing to preview.
    if (Trim(FileName()).isEmpty() || !fileLoaded_)
        return;
    preview();
}

void XmlSourceView::fitRecordOnBox() {
    QComboBox& box = *p_.cbbRecordOn;
    // The form's width is the least; a longer choice widens the box to show it whole.
    static const char* const kDesignWidth = "lorvaneDesignWidth";
    // The first call stores the form's minimum width in a dynamic property. Later calls restore it
    // before adjusting, so the box can shrink back to it but never below.
    if (!box.property(kDesignWidth).isValid())
        box.setProperty(kDesignWidth, box.minimumWidth());
    box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box.setMinimumWidth(box.property(kDesignWidth).toInt());
    box.adjustSize();
}

void XmlSourceView::showGroupCounts() {
    if (!p_.chkAllGroups)
        return;
    // Both counts: the one shown by the reader, the other from a second opening of the same
    // (cached) document.
    qint64 first = 0, all = 0;
    // When the reader reads every group, its count is the total. The first group's count comes
    // from a second reader opened with only the file name and the path set, with its warnings
    // silenced; a failure there gives 0.
    if (reader_.AllGroups) {
        all = reader_.RecordCount();
        XmlReader other;
        other.SetFileName(reader_.FileName);
        other.DataItem = reader_.DataItem;
        other.LogWarnings = false;
        try {
            other.Open();
            first = other.RecordCount();
            other.Close();
        } catch (const std::exception&) {
            first = 0;
        }
    } else {
        first = reader_.RecordCount();
        // Otherwise the total is the first group's rows plus those the reader reports for later
        // groups.
        all = first + reader_.LaterGroupRecords();
    }
    if (p_.lblGroupCounts)
        p_.lblGroupCounts->setText(QStringLiteral("%1 rows in every group, %2 in the first").arg(all).arg(first));
    else
        p_.chkAllGroups->setText(QStringLiteral("Every group: %1 rows (first: %2)").arg(all).arg(first));
    p_.chkAllGroups->setToolTip(QStringLiteral("Read the records of every group of the path (%1), not only those of "
                                               "the first group (%2); each row carries its groups' attributes.")
                                    .arg(all)
                                    .arg(first));
    // Enabled when already on, so it can be turned off, or when later groups add rows; e.g. first
    // 10 and total 10 leaves it disabled.
    p_.chkAllGroups->setEnabled(reader_.AllGroups || all > first);
    if (p_.lblGroupCounts)
        p_.lblGroupCounts->setEnabled(p_.chkAllGroups->isEnabled());
}

void XmlSourceView::showLeftOut() {
    if (!p_.lblLeftOut)
        return;
    // The counts are of the whole file: the rest of the records are walked as the run walks them.
    // A file read one part at a time (its count unknown) would be read whole here: it is not.
    QStringList lines;
    // Walks the reader to its end, so this must run after the grid rows are read; preview calls it
    // after its loop.
    if (!reader_.RowCountUnknown()) {
        auto walkRest = [this] {
            while (reader_.HasNext())
                reader_.Next();
        };
        // A long walk goes on a worker thread: the window keeps painting.
        if (reader_.TotalRows() > kLeftOutWalkOnThread)
            RunWhileRepainting(walkRest);
        else
            walkRest();
        lines = reader_.LeftOut();
    }
    // The reader names the session key; here the person has the check box.
    for (QString& line : lines)
        line.replace(QStringLiteral("; AllGroups=1 reads them"), QStringLiteral("; \"Every group\" reads them"));
    p_.lblLeftOut->setVisible(!lines.isEmpty());
    if (lines.isEmpty()) {
        p_.lblLeftOut->clear();
        p_.lblLeftOut->setToolTip(QString());
        return;
    }
    // With kLeftOutLines + 3 lines, the label shows the first kLeftOutLines and "... and 3 more",
    // and the tooltip lists all of them.
    QStringList shown = lines.mid(0, kLeftOutLines);
    if (lines.size() > kLeftOutLines)
        shown << QStringLiteral("... and %1 more").arg(lines.size() - kLeftOutLines);
    p_.lblLeftOut->setText(QStringLiteral("Left out of the rows:\n") + shown.join(u'\n'));
    p_.lblLeftOut->setToolTip(lines.join(u'\n'));
}

bool XmlSourceView::Check() {
    // Only an enabled box must be filled; for set types other than SetType1To1 an empty name
    // passes.
    if (p_.edtDataFile->isEnabled() && Trim(p_.edtDataFile->text()).isEmpty()) {
        UiServices::Current().ShowMessage(QStringLiteral("Please select data file."));
        p_.edtDataFile->setFocus();
        return false;
    }
    return true;
}

bool XmlSourceView::SetFile(const QString& name) {
    // Read before the load; the change is then reported once, even when the load fails.
    const bool notify = EventOpen(kFileChange);
    {
        // The box's own change handler would load the file a second time.
        const QSignalBlocker block(p_.edtDataFile);
        p_.edtDataFile->setText(name);
    }
    const bool loaded = LoadFile();
    if (notify)
        DoChange(p_.edtDataFile);
    return loaded;
}

bool XmlSourceView::LoadFile() {
    const QString name = FileName();
    // A missing path or a folder leaves fileLoaded_ false and the previous tree and reader as they
    // were.
    if (!QFileInfo(name).isFile()) {
        fileLoaded_ = false;
        UiServices::Current().ShowMessage(QStringLiteral("Xml File: \"") + name + QStringLiteral("\" not exists."));
        if (p_.edtDataFile->isEnabled())
            p_.edtDataFile->setFocus();
        return false;
    }
    WaitCursor wait;
    // Kept false during the load, so handlers that check it stay out until the reader is set up.
    fileLoaded_ = false;

    // What takes long with a big file (counting its lines, reading its text, parsing it into the
    // document cache) runs while the window keeps painting; the reader then finds it all cached.
    QString text, root;
    {
        WizardDlg* dlg = page();
        if (dlg)
            dlg->SetBusy(true, QStringLiteral("Opening ") + QFileInfo(name).fileName() + QStringLiteral(" ..."));
        // Clears the busy state when the block ends, even if the work throws.
        struct Unbusy {
            WizardDlg* dlg;
            ~Unbusy() {
                if (dlg)
                    dlg->SetBusy(false);
            }
        } unbusy{dlg};
        RunWhileRepainting([&] {
            const qint64 size = QFileInfo(name).size();
            text = XmlFileText::Of(name, FileLineCountCache::LineCount(name), size);
            try {
                XmlReader probe;
                probe.SetFileName(name);
                probe.LogFileInfo();
                // The tree's top is the root element of the document its levels come from (a
                // text scan of the first lines would read a file of few long lines whole again).
                root = XmlDocCache::Global().GetDocument(name)->Root().Name();
            } catch (const std::exception&) {
                // Raised again, and shown, when the page opens the reader below.
            }
            // The text scan is the fallback when the cached parse failed or gave no name.
            if (root.isEmpty())
                root = XmlReader::RootNameOfFile(name);
        });
    }
    // The text box shows LF line ends.
    p_.edtFileContent->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // One change for the whole load: the caller tells it once the file is in.
    const QScopedValueRollback<int> quiet(holdChange_, holdChange_ + 1);
    reader_.Close();
    model_->Clear();
    reader_.SetFileName(name);
    reader_.RootName = root;
    loadedFile_ = name;
    fileLoaded_ = true;
    // The root name in angle brackets, e.g. "orders" becomes "<orders>", which is also the first
    // part of every Path.
    const QModelIndex top = model_->SetTop(u'<' + root + u'>');
    selectNode(top);
    expandNode(top);
    // ColCount counts the row-number column, so 1 or less means the top gave no data columns; a
    // single child element is then chosen for the user.
    if (p_.grdSheet->ColCount() <= 1 && model_->rowCount(top) == 1)
        selectNode(model_->index(0, 0, top));
    p_.tvNodes->scrollToTop();
    // Only a successful load goes into the recent files list.
    RecentList(SettingsStore::Default(), RecentFilesKey()).Add(name);
    return true;
}

void XmlSourceView::fillChildren(const QModelIndex& index) {
    if (!index.isValid() || model_->IsFilled(index))
        return;
    ReaderClosed closed(reader_);
    reader_.SetFileName(loadedFile_);
    // The node's Path, e.g. "<orders>|<order>", tells FindRecordTags which level's element names
    // to list.
    reader_.DataItem = model_->Path(index);
    const QStringList names = reader_.FindRecordTags();
    QStringList texts;
    texts.reserve(names.size());
    for (const QString& name : names)
        texts << u'<' + name + u'>';
    model_->SetChildren(index, texts);
}

// Expands under inCode_, so the expanded signal does not also run nodeExpanded. A node with no
// children is neither expanded nor selected.
void XmlSourceView::expandNode(const QModelIndex& index) {
    fillChildren(index);
    if (model_->rowCount(index) == 0)
        return;
    {
        const QScopedValueRollback<bool> inCode(inCode_, true);
        p_.tvNodes->expand(index);
    }
    selectNode(index);
}

// A user expansion also selects the node, which previews it.
void XmlSourceView::nodeExpanded(const QModelIndex& index) {
    fillChildren(index);
    selectNode(index);
}

void XmlSourceView::selectNode(const QModelIndex& index) {
    // Selecting the current node again does nothing, so no second preview runs.
    if (!index.isValid() || p_.tvNodes->currentIndex() == index)
        return;
    {
        const QScopedValueRollback<bool> inCode(inCode_, true);
        p_.tvNodes->setCurrentIndex(index);
    }
    // The currentChanged handler is blocked by inCode_, so the event gate is checked here.
    if (EventOpen(kTreeChange))
        recordElementChanged();
}

void XmlSourceView::recordElementChanged() {
    const QModelIndex current = p_.tvNodes->currentIndex();
    if (!current.isValid() || !fileLoaded_)
        return;
    recordPath_ = model_->Path(current);
    previewAndCandidates();
    if (holdChange_ == 0)
        DoChange(p_.tvNodes);
}

void XmlSourceView::previewAndCandidates() {
    // The preview opens with an empty Record On, because the old choice may not exist at the new
    // path or sublevel. The Reset guard clears the flag even when preview throws.
    clearRecordOn_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{clearRecordOn_};
    preview();
    p_.cbbRecordOn->clear();
    // RepeatedTags are read from the reader that preview opened; the choice reverts to the first
    // item, or none.
    p_.cbbRecordOn->addItems(reader_.RepeatedTags);
    fitRecordOnBox();
}

void XmlSourceView::preview() {
    WaitCursor wait;
    ReaderClosed closed(reader_);
    reader_.SetFileName(loadedFile_);
    reader_.DataItem = recordPath_;
    reader_.Sublevel = Sublevel();
    // Record On is left empty while previewAndCandidates rebuilds its list.
    reader_.RecordOn = clearRecordOn_ ? QString() : RecordOn();
    reader_.AllGroups = AllGroups();
    reader_.ScanAll = ScanAll();
    reader_.Open();
    showGroupCounts();

    p_.lblValueNode->setText(reader_.RecordTagText);
    const int total = reader_.TotalRows();
    p_.lblRows->setText(QString::number(total) + QStringLiteral(" Rows"));

    // At most kPreviewRows rows. The cells hold one header row, and column 0 holds row numbers, so
    // the data sits at column c + 1.
    const int rows = std::min(total, kPreviewRows);
    const int cols = reader_.ColumnCount();
    TextGrid& grid = *p_.grdSheet;
    const int fontSize = std::max(1, QFontInfo(grid.font()).pointSize());
    // The cells are built first and handed to the grid at once: a record may have many columns.
    std::vector<QStringList> cells(size_t(rows) + 1);
    std::vector<int> widths(size_t(cols) + 1, 0);
    QStringList& header = cells[0];
    header.reserve(cols + 1);
    header << QString();
    for (int c = 0; c < cols; ++c) {
        const QString name = reader_.ColumnName(c);
        header << name;
        if (!name.isEmpty())
            widths[size_t(c) + 1] = std::min(kMaxColumnWidth, fontSize * int(name.size()) + 5);
    }
    for (int r = 1; r <= rows; ++r) {
        QStringList& row = cells[size_t(r)];
        row.reserve(cols + 1);
        row << QString::number(r);
        for (int c = 0; c < cols; ++c) {
            const QString value = reader_.Value(c).left(kPreviewChars);
            row << value;
            int& w = widths[size_t(c) + 1];
            if (w < kMaxColumnWidth)
                w = std::max(w, fontSize * int(value.size()) + 5);
            // Once a column reaches the cap it stays there, whatever the later values.
            if (w >= kMaxColumnWidth)
                w = kMaxColumnWidth;
        }
        // Advances only between rows, so the reader stops on the last shown row and showLeftOut
        // walks the rest from there.
        if (r < rows)
            reader_.Next();
    }
    showLeftOut();
    grid.Model().SetCells(cols + 1, std::move(cells));
    // A header that repaints after each width finds every column's place again each time.
    QHeaderView* columns = grid.horizontalHeader();
    columns->setUpdatesEnabled(false);
    // Column 0 fits the widest row number, at least that of "1" when there are no rows, plus 16
    // pixels.
    grid.SetColWidth(0, grid.fontMetrics().horizontalAdvance(QString::number(std::max(rows, 1))) + 16);
    for (int c = 1; c <= cols; ++c)
        grid.SetColWidth(c, std::max(widths[size_t(c)], 16));
    columns->setUpdatesEnabled(true);
}

void XmlSourceView::sublevelChosen() {
    if (Trim(FileName()).isEmpty() || !fileLoaded_)
        return;
    previewAndCandidates();
    // The change is reported after the preview, so listeners see the new Record On list.
    DoChange(p_.cbbSublevel);
}

void XmlSourceView::recordOnChosen() {
    if (Trim(FileName()).isEmpty() || !fileLoaded_)
        return;
    preview();
    DoChange(p_.cbbRecordOn);
}

void XmlSourceView::fileBoxChanged() {
    // An empty box loads nothing. Otherwise the change is reported even when the load fails.
    if (Trim(FileName()).isEmpty())
        return;
    LoadFile();
    DoChange(p_.edtDataFile);
}

void XmlSourceView::showAsChanged() {
    // "Struct" shows the tree; any other choice shows the text.
    const bool tree = p_.cbbShowAs->currentText() == QStringLiteral("Struct");
    p_.tvNodes->setVisible(tree);
    p_.edtFileContent->setVisible(!tree);
}

void XmlSourceView::SetRecordPath(const QString& path) {
    recordPath_ = path;
    // Without its file the saved path is kept as it is, for the user to point at the file again.
    if (fileLoaded_)
        openRecordPath();
}

void XmlSourceView::openRecordPath() {
    // parts[0] is the top node itself, so the walk starts at 1. A part without '<' is wrapped,
    // e.g. "doc|order" looks for "<order>".
    QModelIndex node = model_->Top();
    if (!node.isValid())
        return;
    expandNode(node);
    const QStringList parts = recordPath_.split(u'|');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString part = parts[i];
        if (!part.contains(u'<'))
            part = u'<' + part + u'>';
        const QModelIndex child = model_->Child(node, part);
        if (!child.isValid()) {
            UiServices::Current().ShowMessage(QStringLiteral("Node: \"") + part + QStringLiteral("\" not exists."));
            // The reader refuses a path that names a missing element, so the page goes on with the
            // part of it the file has, and shows (and later saves) that.
            recordPath_ = QStringList(parts.begin(), parts.begin() + i).join(u'|');
            break;
        }
        expandNode(child);
        node = child;
    }
    // Previews with recordPath_, which may have been shortened above.
    preview();
}

void XmlSourceView::SetSublevel(int sublevel) {
    const QString text = QString::number(sublevel);
    // MatchFixedString compares whole texts, ignoring case. A value not in the list leaves the box
    // as it was, but the preview still runs.
    const int index = p_.cbbSublevel->findText(text, Qt::MatchFixedString);
    if (index < 0)
        UiServices::Current().ShowMessage(QStringLiteral("Can not set SubLevel to \"") + text + QStringLiteral("\"."));
    else
        p_.cbbSublevel->setCurrentIndex(index);
    if (fileLoaded_)
        previewAndCandidates();
}

void XmlSourceView::SetRecordOn(const QString& recordOn) {
    // The saved value is added to the list so it shows and is saved again, even before a file is
    // loaded.
    if (!fileLoaded_) {
        // Kept as saved until the file is there to offer its choices.
        if (p_.cbbRecordOn->findText(recordOn, Qt::MatchFixedString) < 0) {
            p_.cbbRecordOn->addItem(recordOn);
            fitRecordOnBox();
        }
        p_.cbbRecordOn->setCurrentIndex(p_.cbbRecordOn->findText(recordOn, Qt::MatchFixedString));
        return;
    }
    const int index = p_.cbbRecordOn->findText(recordOn, Qt::MatchFixedString);
    if (index < 0)
        UiServices::Current().ShowMessage(QStringLiteral("Can not set Record On \"") + recordOn + QStringLiteral("\"."));
    else
        p_.cbbRecordOn->setCurrentIndex(index);
    // The preview runs even when the value was not found, using the box's current choice.
    preview();
}

void XmlSourceView::fillRecentMenu() {
    QMenu* menu = p_.btnRecentFiles->menu();
    menu->clear();
    const QStringList files = RecentList(SettingsStore::Default(), RecentFilesKey()).Items();
    for (const QString& file : files) {
        QAction* item = menu->addAction(file);
        // setText fires textChanged, so a chosen file is loaded through fileBoxChanged when
        // EventOpen lets the event through.
        connect(item, &QAction::triggered, this, [this, file] { p_.edtDataFile->setText(file); });
    }
    // Disabled when the file box is disabled or no recent files exist.
    p_.btnRecentFiles->setEnabled(p_.edtDataFile->isEnabled() && !files.isEmpty());
}

// ---- controller

void XmlSourceController::CreateView() {
    // Fails for a package of another type; the name is passed along for CastPackage to use.
    auto& package = CastPackage<XmlSourceUIPackage>(Package(), QStringLiteral("TXmlSourceUIPackage"));
    SetView(std::make_unique<XmlSourceView>(package));
}

void XmlSourceController::SetOptions(DataConvertModel* options) {
    SourceController::SetOptions(options);
    // Null when the options are not XmlSourceOptions, which makes SaveToOptions and
    // LoadFromOptions do nothing.
    options_ = dynamic_cast<XmlSourceOptions*>(options);
}

void XmlSourceController::SaveToOptions() {
    XmlSourceView* view = SourceView();
    if (!view || !options_)
        return;
    options_->SetSourceFile(view->FileName());
    options_->SetDataItem(view->RecordPath());
    options_->Sublevel = view->Sublevel();
    options_->RecordOn = view->RecordOn();
    options_->AllGroups = view->AllGroups();
    options_->ScanAll = view->ScanAll();
}

void XmlSourceController::LoadFromOptions() {
    XmlSourceView* view = SourceView();
    if (!view || !options_)
        return;
    // The order matters: All Groups must be set before the load previews, the record path needs
    // the loaded file, and Record On comes last so its list from the sublevel's preview is in
    // place.
    SuspendedEvents quiet(view);
    view->SetAllGroups(options_->AllGroups);
    view->SetFile(options_->SourceFile);
    view->SetRecordPath(options_->DataItem);
    view->SetSublevel(options_->Sublevel);
    view->SetRecordOn(options_->RecordOn);
}

void XmlSourceController::SetDataFile(const QString& fileName) {
    if (XmlSourceView* view = SourceView())
        view->SetFile(fileName);
}

} // namespace lorvane
