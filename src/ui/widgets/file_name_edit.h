#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace lorvane {

// A path box with a browse button; the dialog goes through the seam. The filter is given in the
// "Description|*.a;*.b|..." form the session settings use and converted for Qt.
class FileNameEdit : public QWidget {
    Q_OBJECT
public:
    enum class Kind { OpenFile, SaveFile, Folder };

    explicit FileNameEdit(QWidget* parent = nullptr, Kind kind = Kind::OpenFile);
    ~FileNameEdit() override;

    QString text() const;
    void setText(const QString& text);
    Kind kind() const { return kind_; }
    void setKind(Kind kind) { kind_ = kind; }
    void setFilter(const QString& windowsFilter) { filter_ = windowsFilter; }
    QString filter() const { return filter_; }
    // Added to a chosen name that has no suffix ("xif", no dot).
    void setDefaultSuffix(const QString& suffix) { defaultSuffix_ = suffix; }
    void setDialogTitle(const QString& title) { dialogTitle_ = title; }
    // The box only shows what the browse button chose.
    void setBrowseOnly(bool on);
    // Typed text is announced (textChanged) only when the person is done with it: Enter, leaving
    // the box, or browsing; text set in code is announced at once. For boxes whose change is costly
    // or asks questions.
    void setNotifyOnCommit(bool on) { notifyOnCommit_ = on; }
    QLineEdit* lineEdit() const { return edit_; }
    // The name screen readers (and the walk) find the box and its button by: name, "name Browse".
    void SetAccessibleName(const QString& name);
    QToolButton* browseButton() const { return button_; }

    // The name the dialog returned with the default suffix added when it has none.
    static QString WithDefaultSuffix(const QString& fileName, const QString& suffix);

signals:
    void textChanged(const QString& text);
    // A name came from the browse dialog (not from typing).
    void browsed(const QString& text);

public slots:
    void browse();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Kind kind_;
    void commit();

    QString filter_, defaultSuffix_, dialogTitle_;
    bool notifyOnCommit_ = false, settingText_ = false;
    QString committed_;
    QLineEdit* edit_;
    QToolButton* button_;
};

// A folder box with a browse button.
class DirectoryEdit final : public FileNameEdit {
    Q_OBJECT
public:
    explicit DirectoryEdit(QWidget* parent = nullptr) : FileNameEdit(parent, Kind::Folder) {}
};

} // namespace lorvane
