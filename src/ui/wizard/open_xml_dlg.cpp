/*
 * Builds the "Open a XML file" page without connecting any signals. Four builders each create one
 * group of controls, store their pointers in members and return the group's widget or layout. The
 * constructor then places the groups: the file row on top, the element tree with a hidden text
 * view beside the record options, the preview grid below, and a hidden label for what is left out.
 * The builders must run before the layout and SetTabChain, which read the members they set.
 */
#include "ui/wizard/open_xml_dlg.h"

#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/layout_parts.h"
#include "ui/widgets/text_grid.h"
#include "ui/widgets/text_viewer_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace lorvane {

// Description and pattern alternate, separated by "|", and patterns within a group are separated
// by ";". This gives two groups: the XML types, then all files.
QString OpenXmlDlg::FileFilter() {
    return QStringLiteral("XML format files (*.xml;*.rdf;*.owl)|*.xml;*.rdf;*.owl|All files (*.*)|*.*");
}

OpenXmlDlg::OpenXmlDlg(QWidget* parent) : WizardDlg(parent) {
    setObjectName(QStringLiteral("OpenXmlDlg"));
    setWindowTitle(QStringLiteral("Open a XML file"));
    QWidget* area = WorkArea();

    // File row on top; the tree (or the text) beside the record options; the preview below.
    QHBoxLayout* fileRow = buildFileRow(area);
    QWidget* structure = buildStructure(area);
    QWidget* options = buildOptions(area);
    QLabel* leftOut = buildPreview(area);

    auto* upper = new QHBoxLayout;
    // The tree takes three parts of the width and the options two.
    upper->addWidget(structure, 3);
    upper->addWidget(options, 2);
    QVBoxLayout* layout = FlushColumn(area);
    layout->addLayout(fileRow);
    // Vertically, the upper block and the grid share space 3 to 2, and the left-out label gets
    // only its own height.
    layout->addLayout(upper, 3);
    layout->addWidget(grdSheet_, 2);
    layout->addWidget(leftOut);

    // The hidden text view is in the chain but is skipped by focus while it is not visible.
    SetTabChain({edtDataFile_, btnRecentFiles_, tvNodes_, edtFileContent_, cbbShowAs_, cbbSubLevel_, cbbRecordOn_,
                 grdSheet_, BackButton(), NextButton(), CancelButton()});
    resize(624, 442);
}

QHBoxLayout* OpenXmlDlg::buildFileRow(QWidget* area) {
    edtDataFile_ = Named(new FileNameEdit(area), "edtDataFile");
    edtDataFile_->setFilter(FileFilter());
    edtDataFile_->setNotifyOnCommit(true);
    edtDataFile_->setDialogTitle(QStringLiteral("Open a XML file"));
    auto* lblDataFile = AddBuddyLabel("lblDataFile", QStringLiteral("Open a XML file"), edtDataFile_, area);
    btnRecentFiles_ = Named(new QToolButton(area), "btnRecentFiles");
    btnRecentFiles_->setText(QStringLiteral("Recent"));
    btnRecentFiles_->setAccessibleName(QStringLiteral("Recent Files"));
    btnRecentFiles_->setToolTip(QStringLiteral("Recent Files"));
    // InstantPopup opens the menu on any click; the button has no action of its own.
    btnRecentFiles_->setPopupMode(QToolButton::InstantPopup);
    // The button owns the menu, which starts empty.
    btnRecentFiles_->setMenu(new QMenu(btnRecentFiles_));
    // The menu's arrow is drawn inside the button: room for it beside the caption.
    btnRecentFiles_->setMinimumWidth(btnRecentFiles_->sizeHint().width() +
                                     2 * btnRecentFiles_->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr,
                                                                               btnRecentFiles_));
    auto* row = new QHBoxLayout;
    row->addWidget(lblDataFile);
    row->addWidget(edtDataFile_, 1);
    row->addWidget(btnRecentFiles_);
    return row;
}

QWidget* OpenXmlDlg::buildStructure(QWidget* area) {
    tvNodes_ = Named(new QTreeView(area), "tvNodes");
    tvNodes_->setHeaderHidden(true);
    tvNodes_->setIndentation(19);
    // Uniform heights let the view skip measuring each row, which matters for large element trees.
    tvNodes_->setUniformRowHeights(true);
    tvNodes_->setAccessibleName(QStringLiteral("Elements"));
    tvNodes_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The record element stays marked when the tree loses the focus.
    QPalette palette = tvNodes_->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    tvNodes_->setPalette(palette);

    edtFileContent_ = Named(new QPlainTextEdit(area), "edtFileContent");
    edtFileContent_->setReadOnly(true);
    edtFileContent_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edtFileContent_->setFont(FixedFont(10));
    edtFileContent_->setAccessibleName(QStringLiteral("File Content"));
    SetHighlighter(edtFileContent_->document(), TextKind::Xml);
    // The tree shows first; both views share one column, and this one starts hidden.
    edtFileContent_->hide();

    auto* structure = new QWidget(area);
    QVBoxLayout* column = FlushColumn(structure);
    column->addWidget(tvNodes_);
    column->addWidget(edtFileContent_);
    return structure;
}

QWidget* OpenXmlDlg::buildOptions(QWidget* area) {
    cbbShowAs_ = Named(new QComboBox(area), "cbbShowAs");
    cbbShowAs_->addItems({QStringLiteral("Struct"), QStringLiteral("File")});
    cbbSubLevel_ = Named(new QComboBox(area), "cbbSubLevel");
    // The levels 1 to 10 are stored as text items.
    for (int i = 1; i <= 10; ++i)
        cbbSubLevel_->addItem(QString::number(i));
    cbbRecordOn_ = Named(new QComboBox(area), "cbbRecordOn");
    cbbRecordOn_->setMinimumWidth(120);
    auto* lblValueNode = Named(new QLabel(area), "lblValueNode");
    lblValueNode->setTextFormat(Qt::PlainText); // "<p>" is an element here, not a paragraph
    lblValueNode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* lblRows = Named(new QLabel(area), "lblRows");
    lblRows->setTextFormat(Qt::PlainText);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AddLabelledRow(form, "lblShowAs", QStringLiteral("Show As"), cbbShowAs_);
    AddLabelledRow(form, "lblSublevel", QStringLiteral("To Sublevel"), cbbSubLevel_);
    AddLabelledRow(form, "lblRecordOnCaption", QStringLiteral("Record On"), cbbRecordOn_);
    AddLabelledRow(form, "lblValueNodeCaption", QStringLiteral("Value Node:"), lblValueNode);
    // Each caption label gets the object name passed here, separate from its field's name.
    AddLabelledRow(form, "lblRowsCaption", QStringLiteral("Records:"), lblRows);
    auto* optionsBox = Named(new QWidget(area), "pnlOptions");
    QVBoxLayout* column = FlushColumn(optionsBox);
    column->addLayout(form);
    // The stretch keeps the form at the top of the options column.
    column->addStretch(1);
    return optionsBox;
}

QLabel* OpenXmlDlg::buildPreview(QWidget* area) {
    grdSheet_ = Named(new TextGrid(area), "grdSheet");
    grdSheet_->SetSize(2, 2);
    // Without row numbers the grid shows only the header and the record values.
    grdSheet_->verticalHeader()->hide();
    grdSheet_->setAccessibleName(QStringLiteral("Preview"));
    // Tab leaves the preview (the arrows move between its cells); moving from cell to cell it
    // would never reach Next.
    grdSheet_->setTabKeyNavigation(false);
    // What the rows leave out of the file, said before the user goes on.
    auto* lblLeftOut = Named(new QLabel(area), "lblLeftOut");
    lblLeftOut->setTextFormat(Qt::PlainText);
    lblLeftOut->setWordWrap(true);
    lblLeftOut->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblLeftOut->setAccessibleName(QStringLiteral("Left out"));
    // With an Ignored horizontal policy, a long text wraps to the width the layout gives it and
    // never widens the dialog.
    lblLeftOut->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblLeftOut->hide();
    // No member keeps this label; the caller places it and it starts hidden.
    return lblLeftOut;
}

} // namespace lorvane
