#include "ui/wizard/open_xml_dlg.h"

#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/text_grid.h"
#include "ui/widgets/text_viewer_dialog.h"

#include <QComboBox>
#include <QFontDatabase>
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

QString OpenXmlDlg::FileFilter() {
    return QStringLiteral("XML format files (*.xml;*.rdf;*.owl)|*.xml;*.rdf;*.owl|All files (*.*)|*.*");
}

OpenXmlDlg::OpenXmlDlg(QWidget* parent) : WizardDlg(parent) {
    setObjectName(QStringLiteral("OpenXmlDlg"));
    setWindowTitle(QStringLiteral("Open a XML file"));
    QWidget* area = WorkArea();

    auto* edtDataFile = Named(new FileNameEdit(area), "edtDataFile");
    edtDataFile->setFilter(FileFilter());
    edtDataFile->setNotifyOnCommit(true);
    edtDataFile->setDialogTitle(QStringLiteral("Open a XML file"));
    auto* lblDataFile = AddBuddyLabel("lblDataFile", QStringLiteral("Open a XML file"), edtDataFile, area);
    auto* btnRecentFiles = Named(new QToolButton(area), "btnRecentFiles");
    btnRecentFiles->setText(QStringLiteral("Recent"));
    btnRecentFiles->setAccessibleName(QStringLiteral("Recent Files"));
    btnRecentFiles->setToolTip(QStringLiteral("Recent Files"));
    btnRecentFiles->setPopupMode(QToolButton::InstantPopup);
    btnRecentFiles->setMenu(new QMenu(btnRecentFiles));
    // The menu's arrow is drawn inside the button: room for it beside the caption.
    btnRecentFiles->setMinimumWidth(btnRecentFiles->sizeHint().width() +
                                    2 * btnRecentFiles->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr,
                                                                             btnRecentFiles));

    auto* cbbShowAs = Named(new QComboBox(area), "cbbShowAs");
    cbbShowAs->addItems({QStringLiteral("Struct"), QStringLiteral("File")});
    auto* lblShowAs = AddBuddyLabel("lblShowAs", QStringLiteral("Show As"), cbbShowAs, area);

    auto* tvNodes = Named(new QTreeView(area), "tvNodes");
    tvNodes->setHeaderHidden(true);
    tvNodes->setIndentation(19);
    tvNodes->setUniformRowHeights(true);
    tvNodes->setAccessibleName(QStringLiteral("Elements"));
    tvNodes->setSelectionMode(QAbstractItemView::SingleSelection);
    // The record element stays marked when the tree loses the focus.
    QPalette palette = tvNodes->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    tvNodes->setPalette(palette);

    auto* edtFileContent = Named(new QPlainTextEdit(area), "edtFileContent");
    edtFileContent->setReadOnly(true);
    edtFileContent->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(10);
    edtFileContent->setFont(fixed);
    edtFileContent->setAccessibleName(QStringLiteral("File Content"));
    SetHighlighter(edtFileContent->document(), TextKind::Xml);
    edtFileContent->hide();

    auto* cbbSubLevel = Named(new QComboBox(area), "cbbSubLevel");
    for (int i = 1; i <= 10; ++i)
        cbbSubLevel->addItem(QString::number(i));
    auto* lblSublevel = AddBuddyLabel("lblSublevel", QStringLiteral("To Sublevel"), cbbSubLevel, area);
    auto* cbbRecordOn = Named(new QComboBox(area), "cbbRecordOn");
    cbbRecordOn->setMinimumWidth(120);
    auto* lblRecordOnCaption = AddBuddyLabel("lblRecordOnCaption", QStringLiteral("Record On"), cbbRecordOn, area);
    auto* lblValueNode = Named(new QLabel(area), "lblValueNode");
    lblValueNode->setTextFormat(Qt::PlainText); // "<p>" is an element here, not a paragraph
    lblValueNode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* lblValueNodeCaption = AddBuddyLabel("lblValueNodeCaption", QStringLiteral("Value Node:"), lblValueNode, area);
    auto* lblRows = Named(new QLabel(area), "lblRows");
    lblRows->setTextFormat(Qt::PlainText);
    auto* lblRowsCaption = AddBuddyLabel("lblRowsCaption", QStringLiteral("Records:"), lblRows, area);

    auto* grdSheet = Named(new TextGrid(area), "grdSheet");
    grdSheet->SetSize(2, 2);
    grdSheet->verticalHeader()->hide();
    grdSheet->setAccessibleName(QStringLiteral("Preview"));
    // What the rows leave out of the file, said before the user goes on.
    auto* lblLeftOut = Named(new QLabel(area), "lblLeftOut");
    lblLeftOut->setTextFormat(Qt::PlainText);
    lblLeftOut->setWordWrap(true);
    lblLeftOut->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblLeftOut->setAccessibleName(QStringLiteral("Left out"));
    lblLeftOut->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblLeftOut->hide();

    // File row on top; the tree (or the text) beside the record options; the preview below.
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(lblDataFile);
    fileRow->addWidget(edtDataFile, 1);
    fileRow->addWidget(btnRecentFiles);

    auto* options = new QFormLayout;
    options->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    options->addRow(lblShowAs, cbbShowAs);
    options->addRow(lblSublevel, cbbSubLevel);
    options->addRow(lblRecordOnCaption, cbbRecordOn);
    options->addRow(lblValueNodeCaption, lblValueNode);
    options->addRow(lblRowsCaption, lblRows);
    auto* optionsBox = new QWidget(area);
    optionsBox->setObjectName(QStringLiteral("pnlOptions"));
    auto* optionsColumn = new QVBoxLayout(optionsBox);
    optionsColumn->setContentsMargins(0, 0, 0, 0);
    optionsColumn->addLayout(options);
    optionsColumn->addStretch(1);

    auto* structure = new QWidget(area);
    auto* structureLayout = new QVBoxLayout(structure);
    structureLayout->setContentsMargins(0, 0, 0, 0);
    structureLayout->addWidget(tvNodes);
    structureLayout->addWidget(edtFileContent);
    auto* upper = new QHBoxLayout;
    upper->addWidget(structure, 3);
    upper->addWidget(optionsBox, 2);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(fileRow);
    layout->addLayout(upper, 3);
    layout->addWidget(grdSheet, 2);
    layout->addWidget(lblLeftOut);

    setTabOrder(edtDataFile, btnRecentFiles);
    setTabOrder(btnRecentFiles, tvNodes);
    setTabOrder(tvNodes, edtFileContent);
    setTabOrder(edtFileContent, cbbShowAs);
    setTabOrder(cbbShowAs, cbbSubLevel);
    setTabOrder(cbbSubLevel, cbbRecordOn);
    setTabOrder(cbbRecordOn, grdSheet);
    setTabOrder(grdSheet, NextButton());
    resize(624, 442);
}

} // namespace lorvane
