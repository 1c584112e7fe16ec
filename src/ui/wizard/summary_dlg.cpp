/*
 * Builds the summary page: a read-only description box, an optional preview grid, and the boxes
 * for the row range, the error limit and the log file. withPreview decides whether the grid
 * exists; without it, a stretch at the end keeps the form at the top. The controls are not kept in
 * members, so ShowSession finds the description box by its object name, and "memSummary" must keep
 * that name. The tab chain runs from the description box through the grid, when there is one, to
 * the wizard buttons.
 */
#include "ui/wizard/summary_dlg.h"

#include "session/convert_session.h"
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/text_grid.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lorvane {

namespace {

// 0 up to 2147483647, the largest int, so negative counts cannot be entered; the width stays
// between 90 and 140 pixels.
QSpinBox* numberBox(const char* name, QWidget* parent) {
    auto* box = Named(new QSpinBox(parent), name);
    box->setRange(0, 2147483647);
    box->setMinimumWidth(90);
    box->setMaximumWidth(140);
    return box;
}

} // namespace

SummaryDlg::SummaryDlg(bool withPreview, QWidget* parent) : WizardDlg(parent) {
    QWidget* area = WorkArea();
    auto* memSummary = Named(new QPlainTextEdit(area), "memSummary");
    memSummary->setReadOnly(true);
    memSummary->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memSummary->setMaximumHeight(70);
    auto* lblSummary = AddBuddyLabel("lblSummary", QStringLiteral("Summary"), memSummary, area);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblSummary);
    layout->addWidget(memSummary);
    // Holds the last widget in the tab chain, so the chain skips the grid when there is none.
    QWidget* previous = memSummary;
    if (withPreview) {
        auto* grdPreview = Named(new TextGrid(area), "grdPreview");
        // Starts at 2 by 2 cells, with columns 16 pixels wide and rows 18 pixels high.
        grdPreview->SetSize(2, 2);
        grdPreview->horizontalHeader()->setDefaultSectionSize(16);
        grdPreview->verticalHeader()->setDefaultSectionSize(18);
        // Column 0 numbers the rows.
        grdPreview->verticalHeader()->hide();
        auto* lblPreview = AddBuddyLabel("lblPreview", QStringLiteral("Preview"), grdPreview, area);
        layout->addWidget(lblPreview);
        // Stretch 1 gives the grid the spare height; without the grid, the stretch added after the
        // form takes it instead.
        layout->addWidget(grdPreview, 1);
        setTabOrder(previous, grdPreview);
        previous = grdPreview;
    }

    auto* cbbConvertRows = Named(new QComboBox(area), "cbbConvertRows");
    cbbConvertRows->addItems({QStringLiteral("All"), QStringLiteral("Part")});
    // "All" is selected first, which is why the row count box starts hidden.
    cbbConvertRows->setCurrentIndex(0);
    auto* lblConvertRows = AddBuddyLabel("lblConvertRows", QStringLiteral("Convert Rows "), cbbConvertRows, area);
    auto* edtConvertRows = numberBox("edtConvertRows", area);
    edtConvertRows->setAccessibleName(QStringLiteral("Rows to convert"));
    edtConvertRows->hide();
    auto* edtSkipRows = numberBox("edtSkipRows", area);
    auto* lblSkipRows = AddBuddyLabel("lblSkipRows", QStringLiteral("Skip Rows"), edtSkipRows, area);
    auto* edtErrorsToAllow = numberBox("edtErrorsToAllow", area);
    auto* lblErrorsToAllow = AddBuddyLabel("lblErrorsToAllow", QStringLiteral("Errors to allow"), edtErrorsToAllow, area);
    auto* edtLogFile = Named(new FileNameEdit(area, FileNameEdit::Kind::SaveFile), "edtLogFile");
    edtLogFile->setFilter(QStringLiteral("Log File (*.log)|*.log|All Files (*.*)|*.*"));
    edtLogFile->setDefaultSuffix(QStringLiteral("log"));
    edtLogFile->setDialogTitle(QStringLiteral("Log File"));
    edtLogFile->setBrowseOnly(true);
    auto* lblLogFile = AddBuddyLabel("lblLogFile", QStringLiteral("Log File"), edtLogFile, area);

    auto* rows = new QHBoxLayout;
    rows->addWidget(cbbConvertRows);
    rows->addWidget(edtConvertRows);
    rows->addSpacing(16);
    rows->addWidget(lblSkipRows);
    rows->addWidget(edtSkipRows);
    rows->addStretch(1);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(lblConvertRows, rows);
    auto* errors = new QHBoxLayout;
    errors->addWidget(edtErrorsToAllow);
    errors->addStretch(1);
    form->addRow(lblErrorsToAllow, errors);
    form->addRow(lblLogFile, edtLogFile);
    layout->addLayout(form);
    if (!withPreview)
        layout->addStretch(1);

    setTabOrder(previous, cbbConvertRows);
    // The hidden count box stays in the chain; Qt skips hidden widgets when Tab moves the focus.
    setTabOrder(cbbConvertRows, edtConvertRows);
    setTabOrder(edtConvertRows, edtSkipRows);
    setTabOrder(edtSkipRows, edtErrorsToAllow);
    setTabOrder(edtErrorsToAllow, edtLogFile->lineEdit());
    setTabOrder(edtLogFile->lineEdit(), edtLogFile->browseButton());
    setTabOrder(edtLogFile->browseButton(), BackButton());
    setTabOrder(BackButton(), NextButton());
    setTabOrder(NextButton(), CancelButton());
    resize(624, 442);
}

// Finds the box through the object name given in the constructor; it is null if that name is ever
// changed.
void SummaryDlg::ShowSession(const ConvertSession& session) {
    // The description keeps its CR LF; the box shows plain line breaks.
    findChild<QPlainTextEdit*>(QStringLiteral("memSummary"))
        ->setPlainText(session.GetDescription().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

} // namespace lorvane
