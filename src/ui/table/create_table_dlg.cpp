/*
 * Holds two dialogs. SqlMessageForm shows an outcome message, an optional detail and read-only
 * SQL. CreateTableDlg edits a table design in a column grid and an index grid; their type and
 * index-kind cells are combo boxes set as cell widgets. It turns the grids into a TableInfo,
 * passes that to a TableCreator to preview or run the SQL, and shows the outcome in
 * SqlMessageForm. The creator must be set before filling, because the fills use it for names,
 * types and visible columns. detectedTypes_ runs parallel to the column rows and serves the Auto
 * Detect type mode.
 */
#include "ui/table/create_table_dlg.h"

#include "app/ui_services.h"
#include "db/db_dictionary.h"
#include "db/db_object_factory.h"
#include "db/table_info.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "table/table_creator.h"
#include "ui/ui_error.h"
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/catalogue_events.h"
#include "ui/widgets/grid_keys.h"
#include "ui/widgets/layout_parts.h"
#include "ui/widgets/split_button_access.h"
#include "ui/widgets/text_viewer_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lorvane {

namespace {

// This entry is put first in the type-mode box by SetCreator, so index 0 always means "restore
// each row's own type".
const QString kAutoDetect = QStringLiteral("Auto Detect");

// Used for both dialogs' statement panes: read-only, unwrapped, fixed-width, with SQL
// highlighting.
QPlainTextEdit* newSqlEditor(QWidget* parent, const char* name) {
    auto* edit = Named(new QPlainTextEdit(parent), name);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SetHighlighter(edit->document(), TextKind::Sql);
    return edit;
}

QToolButton* flatButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    QToolButton* b = HintButton(parent, name, hint);
    b->setText(text);
    return b;
}

// A tab page: the grid, and its insert and delete buttons down its right side.
void layOutGridPage(QWidget* page, QWidget* grid, QWidget* insert, QWidget* remove) {
    auto* row = new QHBoxLayout(page);
    row->addWidget(grid, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(insert);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    row->addLayout(buttons);
}

// The cell is checkable but not editable, so only its check state changes, and each change raises
// the grid's cellChanged.
QTableWidgetItem* checkItem(bool on) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

// ---- Sql Message

SqlMessageForm::SqlMessageForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SqlMessageForm"));
    setWindowTitle(QStringLiteral("Sql Message"));
    txtMessage_ = Named(new QLabel(this), "txtMessage");
    txtMessage_->setTextFormat(Qt::PlainText);
    QPalette black = txtMessage_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    txtMessage_->setPalette(black);
    txtDetail_ = Named(new QLabel(this), "txtDetail");
    txtDetail_->setTextFormat(Qt::PlainText);
    txtDetail_->setWordWrap(true);
    txtDetail_->hide();
    edtSql_ = newSqlEditor(this, "edtSql");
    edtSql_->setAccessibleName(QStringLiteral("SQL"));
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtMessage_);
    layout->addWidget(txtDetail_);
    layout->addWidget(edtSql_, 1);
    layout->addLayout(SplitRow({}, {close}));
    resize(520, 320);
}

// The detail label takes space only when there is detail text. The SQL's "\r\n" pairs are folded
// to "\n" before display.
void SqlMessageForm::SetMessage(const QString& message, const QString& sql, const QString& detail) {
    txtMessage_->setText(message);
    txtDetail_->setText(detail);
    txtDetail_->setVisible(!detail.isEmpty());
    edtSql_->setPlainText(QString(sql).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString SqlMessageForm::Message() const { return txtMessage_->text(); }
QString SqlMessageForm::Sql() const { return edtSql_->toPlainText(); }

// ---- Create Table

CreateTableDlg::CreateTableDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CreateTableDlg"));
    setWindowTitle(QStringLiteral("Create Table"));
    InstallSplitButtonAccess();
    KeepReturnInGridEditors(this);

    // The order matters: buildPanels places the name rows and both tab pages, so they must exist
    // first, and connectSignals needs every widget already built.
    QFormLayout* names = buildNameRows();
    buildColumnsPage();
    buildIndexesPage();
    buildPanels(names);
    QHBoxLayout* bottom = buildButtons();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panels_, 1);
    layout->addLayout(bottom);
    connectSignals();

    // The index page's widgets are left out of this chain. chainTypeBoxes later adds the type
    // boxes between the grid and the insert button.
    SetTabChain({cbbSchema_, edtTableName_, cbbFieldTypeMode_, pcTable_, grdColumns_, btnInsertColumn_,
                 btnDeleteColumn_, btnChangeView_, okBtn_, cancelBtn_});
    resize(640, 440);
}

QFormLayout* CreateTableDlg::buildNameRows() {
    cbbSchema_ = Named(new QComboBox(this), "cbbSchema");
    edtTableName_ = Named(new QLineEdit(this), "edtTableName");
    cbbFieldTypeMode_ = Named(new QComboBox(this), "cbbFieldTypeMode");
    auto* form = new QFormLayout;
    lblSchema_ = AddLabelledRow(form, "lblSchema", QStringLiteral("Schema"), cbbSchema_);
    AddLabelledRow(form, "lblTableName", QStringLiteral("Table Name"), edtTableName_);
    AddLabelledRow(form, "lblFieldTypeMode", QStringLiteral("Field Type "), cbbFieldTypeMode_);
    return form;
}

void CreateTableDlg::buildColumnsPage() {
    pcTable_ = Named(new QTabWidget(this), "pcTable");
    tsColumns_ = Named(new QWidget, "tsColumns");
    tsIndexes_ = Named(new QWidget, "tsIndexes");
    pcTable_->addTab(tsColumns_, QStringLiteral("Columns"));
    pcTable_->addTab(tsIndexes_, QStringLiteral("Indexes"));

    grdColumns_ = Named(new QTableWidget(0, ColumnCount, tsColumns_), "grdColumns");
    grdColumns_->setAccessibleName(QStringLiteral("Columns"));
    grdColumns_->setHorizontalHeaderLabels({QStringLiteral("Field Name"), QStringLiteral("Data Type"),
                                            QStringLiteral("Default "), QStringLiteral("Not Null"),
                                            QStringLiteral("Primary Key"), QStringLiteral("Auto Increament")});
    // There is one width per header title, in label order; a title wider than its preset width
    // widens the column.
    const int widths[] = {120, 120, 100, 60, 64, 88};
    for (int c = 0; c < ColumnCount; ++c)
        grdColumns_->setColumnWidth(c, qMax(widths[c], grdColumns_->horizontalHeader()->sectionSizeHint(c)));
    grdColumns_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdColumns_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdColumns_->verticalHeader()->setDefaultSectionSize(24);
    // Tab leaves the grid for its buttons; the arrows move between its cells, and Tab in an open
    // cell editor still goes on to the next cell.
    grdColumns_->setTabKeyNavigation(false);
    btnInsertColumn_ = flatButton(tsColumns_, "btnInsertColumn", QStringLiteral("+"), QStringLiteral("Insert Column"));
    btnDeleteColumn_ = flatButton(tsColumns_, "btnDeleteColumn", QStringLiteral("-"), QStringLiteral("Delete Column"));
    layOutGridPage(tsColumns_, grdColumns_, btnInsertColumn_, btnDeleteColumn_);
}

void CreateTableDlg::buildIndexesPage() {
    grdIndexes_ = Named(new QTableWidget(0, IndexColumnCount, tsIndexes_), "grdIndexes");
    grdIndexes_->setAccessibleName(QStringLiteral("Indexes"));
    grdIndexes_->setHorizontalHeaderLabels(
        {QStringLiteral("Index Name"), QStringLiteral("Columns"), QStringLiteral("Index Type")});
    grdIndexes_->setColumnWidth(IdxName, 143);
    grdIndexes_->setColumnWidth(IdxColumns, 170);
    grdIndexes_->setColumnWidth(IdxType, 110);
    grdIndexes_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdIndexes_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdIndexes_->setTabKeyNavigation(false);
    // The index buttons carry the column buttons' hints, as they always have; their accessible
    // names say what they do.
    btnInsertIndex_ = flatButton(tsIndexes_, "btnInsertIndex", QStringLiteral("+"), QStringLiteral("Insert Column"));
    btnInsertIndex_->setAccessibleName(QStringLiteral("Insert Index"));
    btnDeleteIndex_ = flatButton(tsIndexes_, "btnDeleteIndex", QStringLiteral("-"), QStringLiteral("Delete Column"));
    btnDeleteIndex_->setAccessibleName(QStringLiteral("Delete Index"));
    layOutGridPage(tsIndexes_, grdIndexes_, btnInsertIndex_, btnDeleteIndex_);
}

void CreateTableDlg::buildPanels(QFormLayout* names) {
    // The form and its statement in the same place.
    auto* pnlDesign = Named(new QWidget(this), "pnlDesign");
    QVBoxLayout* designLayout = FlushColumn(pnlDesign);
    designLayout->addLayout(names);
    designLayout->addWidget(pcTable_, 1);
    auto* pnlSql = Named(new QWidget(this), "pnlSql");
    synSql_ = newSqlEditor(pnlSql, "synSql");
    synSql_->setAccessibleName(QStringLiteral("SQL"));
    FlushColumn(pnlSql)->addWidget(synSql_);
    // Page 0 is the design form and page 1 is the SQL. ShowSql and the change-view button's toggle
    // depend on these indices.
    panels_ = new QStackedWidget(this);
    panels_->addWidget(pnlDesign);
    panels_->addWidget(pnlSql);
}

QHBoxLayout* CreateTableDlg::buildButtons() {
    btnChangeView_ = Named(new QToolButton(this), "btnChangeView");
    btnChangeView_->setText(QStringLiteral("View Form"));
    btnChangeView_->setPopupMode(QToolButton::MenuButtonPopup);
    btnChangeView_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(btnChangeView_);
    QAction* viewSql = menu->addAction(QStringLiteral("View SQL"));
    QAction* viewForm = menu->addAction(QStringLiteral("View Form"));
    btnChangeView_->setMenu(menu);
    RefreshSplitButtonAccess(btnChangeView_);
    // Showing the SQL calls into the creator, so it runs inside GuardUi. Going back to the form
    // only switches pages and is called directly.
    connect(viewSql, &QAction::triggered, this, [this] { GuardUi([this] { ShowSql(true); }); });
    connect(viewForm, &QAction::triggered, this, [this] { ShowSql(false); });
    okBtn_ = Named(new QPushButton(QStringLiteral("OK"), this), "OKBtn");
    okBtn_->setDefault(true);
    cancelBtn_ = Named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn");
    return SplitRow({btnChangeView_}, {okBtn_, cancelBtn_});
}

void CreateTableDlg::connectSignals() {
    connect(btnChangeView_, &QToolButton::clicked, this,
            [this] { GuardUi([this] { ShowSql(panels_->currentIndex() == 0); }); });
    connect(okBtn_, &QPushButton::clicked, this, &CreateTableDlg::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &CreateTableDlg::reject);
    connect(btnInsertColumn_, &QToolButton::clicked, this, [this] { insertColumn(); });
    connect(btnDeleteColumn_, &QToolButton::clicked, this, [this] { deleteColumn(); });
    connect(btnInsertIndex_, &QToolButton::clicked, this, [this] { insertIndex(); });
    connect(btnDeleteIndex_, &QToolButton::clicked, this, [this] { deleteIndex(); });
    // Every item change reaches columnItemChanged, including changes made in code while filling.
    // The filling_ flag tells those apart from the user's edits.
    connect(grdColumns_, &QTableWidget::cellChanged, this, [this](int row, int column) { columnItemChanged(row, column); });
    // activated fires only on a user's choice, so the fills' setCurrentIndex(0) does not rewrite
    // the row types.
    connect(cbbFieldTypeMode_, &QComboBox::activated, this, [this] { SetTypeMode(cbbFieldTypeMode_->currentText()); });
}

CreateTableDlg::~CreateTableDlg() = default;

// In view-only mode the insert and delete buttons are hidden, and accept just closes the dialog
// without validating or creating anything.
void CreateTableDlg::SetViewOnly(bool on) {
    viewOnly_ = on;
    for (QToolButton* b : {btnInsertColumn_, btnDeleteColumn_, btnInsertIndex_, btnDeleteIndex_})
        b->setVisible(!on);
}

// A null creator leaves the columns, tabs and type-mode list as they were. Otherwise, columns and
// the index tab the creator cannot handle are hidden, and the mode list is rebuilt with Auto
// Detect at index 0.
void CreateTableDlg::SetCreator(TableCreator* creator) {
    creator_ = creator;
    if (!creator_)
        return;
    grdColumns_->setColumnHidden(ColAutoIncrement, !creator_->SupportsAutoIncrement());
    grdColumns_->setColumnHidden(ColDefault, !creator_->SupportsDefault());
    grdColumns_->setColumnHidden(ColNotNull, !creator_->SupportsNotNull());
    pcTable_->setTabVisible(pcTable_->indexOf(tsIndexes_), creator_->SupportsIndexes());
    cbbFieldTypeMode_->clear();
    cbbFieldTypeMode_->addItem(kAutoDetect);
    cbbFieldTypeMode_->addItems(creator_->TypeModes());
}

// With no schema support, the label and box are hidden and the box is emptied, so SchemaName()
// returns an empty string.
void CreateTableDlg::SetSchemas(DBDictionary& dictionary, const QString& preferred) {
    const bool schemas = dictionary.SupportsSchemas();
    lblSchema_->setVisible(schemas);
    cbbSchema_->setVisible(schemas);
    cbbSchema_->clear();
    if (!schemas)
        return;
    cbbSchema_->addItems(dictionary.GetSchemas());
    // The schema is chosen in this order: the preferred name, then the dictionary's current
    // schema, then its default. A match must be exact, case included; with no match, the box keeps
    // whichever entry it already shows.
    QString chosen = preferred;
    if (chosen.isEmpty())
        chosen = dictionary.CurrentSchema;
    if (chosen.isEmpty())
        chosen = dictionary.GetDefaultSchema();
    const int i = cbbSchema_->findText(chosen, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i >= 0)
        cbbSchema_->setCurrentIndex(i);
}

void CreateTableDlg::SetTableName(const QString& name) {
    edtTableName_->setText(creator_ ? creator_->CleanTableName(name) : name);
}

// A free name, or any name when there is no creator, is returned unchanged. Otherwise the creator
// is asked for successive candidates until one is not in taken.
QString CreateTableDlg::uniqueName(const QString& name, const QStringList& taken) const {
    if (IndexOfText(taken, name) < 0 || !creator_)
        return name;
    QString candidate = name;
    while (IndexOfText(taken, candidate) >= 0)
        candidate = creator_->NextFreeName(candidate, creator_->MaxFieldNameLength(), 4);
    return candidate;
}

// filling_ is saved and restored rather than cleared, so a call made during a fill leaves it set.
// An `at` that is negative or past the end appends the row. The row actually used is returned.
int CreateTableDlg::AddColumnRow(int at, const QString& name, const QString& type) {
    const bool wasFilling = filling_;
    filling_ = true;
    if (at < 0 || at > grdColumns_->rowCount())
        at = grdColumns_->rowCount();
    grdColumns_->insertRow(at);
    grdColumns_->setItem(at, ColName, new QTableWidgetItem(name));
    auto* typeBox = new QComboBox;
    typeBox->setEditable(true);
    typeBox->setFrame(false);
    typeBox->setAccessibleName(QStringLiteral("Data Type"));
    if (creator_)
        typeBox->addItems(creator_->TypeNames());
    typeBox->setCurrentText(type);
    // The cell under the box carries the same text, which is what screen readers read.
    auto* typeItem = new QTableWidgetItem(type);
    typeItem->setFlags(typeItem->flags() & ~Qt::ItemIsEditable);
    grdColumns_->setItem(at, ColType, typeItem);
    // The slot searches for its own box instead of capturing a row, because rows shift as others
    // are inserted or deleted. Setting the item's text also raises cellChanged for the type
    // column, which refits the widths.
    connect(typeBox, &QComboBox::currentTextChanged, grdColumns_, [this, typeBox](const QString& text) {
        for (int r = 0; r < grdColumns_->rowCount(); ++r)
            if (grdColumns_->cellWidget(r, ColType) == typeBox) {
                grdColumns_->item(r, ColType)->setText(text);
                break;
            }
    });
    grdColumns_->setCellWidget(at, ColType, typeBox);
    // The Tab chain is rebuilt over all rows on every insert, so Tab passes from the grid through
    // each type box in row order and then to the insert button.
    chainTypeBoxes();
    fitColumns();
    grdColumns_->setItem(at, ColDefault, new QTableWidgetItem);
    grdColumns_->setItem(at, ColNotNull, checkItem(false));
    grdColumns_->setItem(at, ColPrimaryKey, checkItem(false));
    grdColumns_->setItem(at, ColAutoIncrement, checkItem(false));
    // detectedTypes_ gets the row's starting type at the same index, keeping it parallel to the
    // grid for Auto Detect. deleteColumn removes the matching entry.
    detectedTypes_.insert(at, type);
    filling_ = wasFilling;
    return at;
}

void CreateTableDlg::chainTypeBoxes() {
    QWidget* previous = grdColumns_;
    for (int r = 0; r < grdColumns_->rowCount(); ++r)
        if (QWidget* box = grdColumns_->cellWidget(r, ColType)) {
            setTabOrder(previous, box);
            previous = box;
        }
    setTabOrder(previous, btnInsertColumn_);
}

// For the type column the text comes from the combo box, which is what the user edits. A missing
// box or item gives an empty string.
QString CreateTableDlg::CellText(int row, int column) const {
    if (column == ColType) {
        auto* box = qobject_cast<QComboBox*>(grdColumns_->cellWidget(row, ColType));
        return box ? box->currentText() : QString();
    }
    const QTableWidgetItem* item = grdColumns_->item(row, column);
    return item ? item->text() : QString();
}

void CreateTableDlg::SetCellText(int row, int column, const QString& text) {
    if (column == ColType) {
        if (auto* box = qobject_cast<QComboBox*>(grdColumns_->cellWidget(row, ColType)))
            box->setCurrentText(text);
        return;
    }
    if (QTableWidgetItem* item = grdColumns_->item(row, column))
        item->setText(text);
}

bool CreateTableDlg::Checked(int row, int column) const {
    const QTableWidgetItem* item = grdColumns_->item(row, column);
    return item && item->checkState() == Qt::Checked;
}

void CreateTableDlg::SetChecked(int row, int column, bool on) {
    if (QTableWidgetItem* item = grdColumns_->item(row, column))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

int CreateTableDlg::AddIndexRow(int at, const QString& name, const QString& columns, const QString& type) {
    if (at < 0 || at > grdIndexes_->rowCount())
        at = grdIndexes_->rowCount();
    grdIndexes_->insertRow(at);
    grdIndexes_->setItem(at, IdxName, new QTableWidgetItem(name));
    grdIndexes_->setItem(at, IdxColumns, new QTableWidgetItem(columns));
    auto* kind = new QComboBox;
    kind->setFrame(false);
    kind->setAccessibleName(QStringLiteral("Index Type"));
    kind->addItems({QStringLiteral("UNIQUE"), QStringLiteral("NON_UNIQUE")});
    // Any kind other than exactly "UNIQUE", including an empty one, shows as NON_UNIQUE. The kind
    // box is not editable, so only these two values can be read back.
    kind->setCurrentIndex(type == QStringLiteral("UNIQUE") ? 0 : 1);
    grdIndexes_->setCellWidget(at, IdxType, kind);
    return at;
}

QString CreateTableDlg::IndexText(int row, int column) const {
    if (column == IdxType) {
        auto* box = qobject_cast<QComboBox*>(grdIndexes_->cellWidget(row, IdxType));
        return box ? box->currentText() : QString();
    }
    const QTableWidgetItem* item = grdIndexes_->item(row, column);
    return item ? item->text() : QString();
}

// Both grids and the detected types are cleared, then rebuilt from proposed_. Each name is cleaned
// by the creator and made unique against the names before it, and a blank type becomes the
// creator's default type.
void CreateTableDlg::FillFromProposal() {
    grdColumns_->setRowCount(0);
    grdIndexes_->setRowCount(0);
    detectedTypes_.clear();
    QStringList names;
    for (const NameValueList::Entry& entry : proposed_) {
        QString name = creator_ ? creator_->CleanFieldName(entry.Name) : entry.Name;
        name = uniqueName(name, names);
        names << name;
        const QString type = entry.Value.isEmpty() && creator_ ? creator_->DefaultType() : entry.Value;
        AddColumnRow(grdColumns_->rowCount(), name, type);
    }
    // Setting index 0 in code does not raise activated, so the freshly filled types stay as they
    // are.
    cbbFieldTypeMode_->setCurrentIndex(0);
    pcTable_->setCurrentWidget(tsColumns_);
}

void CreateTableDlg::FillFromTable(const TableInfo& info) {
    grdColumns_->setRowCount(0);
    grdIndexes_->setRowCount(0);
    detectedTypes_.clear();
    // The schema is switched only when the table's schema is in the box; otherwise SetSchemas's
    // choice stays.
    const int s = cbbSchema_->findText(info.SchemaName, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (s >= 0)
        cbbSchema_->setCurrentIndex(s);
    edtTableName_->setText(info.TableName);
    QStringList names;
    for (const QString& field : info.FieldNames) {
        QString name = creator_ ? creator_->CleanFieldName(field) : field;
        name = uniqueName(name, names);
        names << name;
        QString type = info.FieldTypes.Value(field);
        if (type.isEmpty() && creator_)
            type = creator_->DefaultType();
        const int row = AddColumnRow(grdColumns_->rowCount(), name, type);
        // AddColumnRow has already restored filling_ to its old value. It is raised again around
        // these writes so that no flag written here runs columnItemChanged's key rule against the
        // keys read from the table.
        filling_ = true;
        SetCellText(row, ColDefault, info.DefaultValues.Value(field));
        SetChecked(row, ColNotNull, info.IsNotNull(field));
        SetChecked(row, ColPrimaryKey, info.IsPrimaryKey(field));
        SetChecked(row, ColAutoIncrement, info.IsAutoIncrement(field));
        filling_ = false;
    }
    // Each index kind is looked up by the index's name in IndexKinds.
    for (const NameValueList::Entry& index : info.IndexColumns)
        AddIndexRow(grdIndexes_->rowCount(), index.Name, index.Value, info.IndexKinds.Value(index.Name));
    cbbFieldTypeMode_->setCurrentIndex(0);
    pcTable_->setCurrentWidget(tsColumns_);
}

QString CreateTableDlg::CreatedTableName() const { return edtTableName_->text(); }

// isVisible is false until the dialog is shown, so a box with items also counts. A box that
// SetSchemas emptied for a database without schemas gives an empty name.
QString CreateTableDlg::SchemaName() const { return cbbSchema_->isVisible() || cbbSchema_->count() ? cbbSchema_->currentText() : QString(); }

// Auto Detect writes each row's detected type back into it; any other mode writes that one type
// into every row. detectedTypes_ is never overwritten here, so choosing Auto Detect after "TEXT"
// restores the earlier types.
void CreateTableDlg::SetTypeMode(const QString& mode) {
    const int i = cbbFieldTypeMode_->findText(mode);
    if (i >= 0)
        cbbFieldTypeMode_->setCurrentIndex(i);
    const bool detect = mode == kAutoDetect;
    for (int row = 0; row < grdColumns_->rowCount(); ++row)
        SetCellText(row, ColType, detect ? detectedTypes_.value(row) : mode);
}

// Each call starts again from the floor (120 or the header hint), so the columns shrink back when
// long text is removed. Example: a name 150 pixels wide gives 150 + 12 = 162.
void CreateTableDlg::fitColumns() {
    const QFontMetrics fm(grdColumns_->font());
    const int padding = 12;
    int name = qMax(120, grdColumns_->horizontalHeader()->sectionSizeHint(ColName));
    int type = qMax(120, grdColumns_->horizontalHeader()->sectionSizeHint(ColType));
    for (int r = 0; r < grdColumns_->rowCount(); ++r) {
        if (const QTableWidgetItem* item = grdColumns_->item(r, ColName))
            name = qMax(name, fm.horizontalAdvance(item->text()) + padding);
        // The box shows its longest choice whole, and what was typed.
        if (auto* box = qobject_cast<QComboBox*>(grdColumns_->cellWidget(r, ColType)))
            type = qMax(type, qMax(box->sizeHint().width(),
                                   fm.horizontalAdvance(box->currentText()) + padding +
                                       box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box)));
    }
    grdColumns_->setColumnWidth(ColName, name);
    grdColumns_->setColumnWidth(ColType, type);
}

// Name and type edits refit the widths before the key rule below runs.
void CreateTableDlg::columnItemChanged(int row, int column) {
    if (column == ColName || column == ColType)
        fitColumns();
    // Only a user unchecking Not Null goes on. Fills, other columns and checking the box return
    // here.
    if (filling_ || column != ColNotNull || Checked(row, ColNotNull))
        return;
    // A key or counter column cannot take nulls.
    filling_ = true;
    SetChecked(row, ColPrimaryKey, false);
    SetChecked(row, ColAutoIncrement, false);
    filling_ = false;
}

// The new row goes just below the current one. With no current row, currentRow() is -1, so the row
// goes to index 0. Example: with 3 rows and row 1 current, the new row is at 2.
void CreateTableDlg::insertColumn() {
    int row = grdColumns_->currentRow();
    if (row >= grdColumns_->rowCount())
        row = grdColumns_->rowCount() - 1;
    const int at = grdColumns_->rowCount() == 0 ? 0 : row + 1;
    AddColumnRow(at, QString(), creator_ ? creator_->DefaultType() : QString());
    grdColumns_->setCurrentCell(at, ColName);
}

void CreateTableDlg::deleteColumn() {
    if (grdColumns_->rowCount() == 0)
        return;
    const int row = grdColumns_->currentRow();
    if (row < 0) {
        UiServices::Current().ShowMessage(QStringLiteral("Please select the COLUMN you want to delete."));
        return;
    }
    // The entry in detectedTypes_ is removed only when it exists, keeping the list aligned with
    // the remaining rows.
    grdColumns_->removeRow(row);
    if (row < detectedTypes_.size())
        detectedTypes_.removeAt(row);
}

// Placed like a new column row; a new index starts empty and NON_UNIQUE.
void CreateTableDlg::insertIndex() {
    int row = grdIndexes_->currentRow();
    if (row >= grdIndexes_->rowCount())
        row = grdIndexes_->rowCount() - 1;
    const int at = grdIndexes_->rowCount() == 0 ? 0 : row + 1;
    AddIndexRow(at, QString(), QString(), QStringLiteral("NON_UNIQUE"));
    grdIndexes_->setCurrentCell(at, IdxName);
}

void CreateTableDlg::deleteIndex() {
    if (grdIndexes_->rowCount() == 0)
        return;
    const int row = grdIndexes_->currentRow();
    if (row < 0) {
        UiServices::Current().ShowMessage(QStringLiteral("Please select the INDEX you want to delete."));
        return;
    }
    grdIndexes_->removeRow(row);
}

// The message is shown first, then focus moves to the widget that needs fixing.
void CreateTableDlg::showMessageAt(const QString& message, QWidget* focus) {
    UiServices::Current().ShowMessage(message);
    if (focus)
        focus->setFocus();
}

// The checks run in order and stop at the first failure: the table name, at least one column, then
// each column's name, type, primary-key type and duplicate name, then each index's name, columns
// and duplicate name. Row numbers in the messages are 1-based.
bool CreateTableDlg::Validate() {
    const QString table = Trim(edtTableName_->text());
    if (table.isEmpty()) {
        showMessageAt(QStringLiteral("Please input Table Name"), edtTableName_);
        return false;
    }
    if (creator_) {
        const QString problem = creator_->CheckTableName(table);
        if (!problem.isEmpty()) {
            showMessageAt(problem, edtTableName_);
            return false;
        }
    }
    if (grdColumns_->rowCount() == 0) {
        pcTable_->setCurrentWidget(tsColumns_);
        showMessageAt(QStringLiteral("No Field, Please add"), grdColumns_);
        return false;
    }
    // refuseRow switches to the page, selects the row's first cell, shows the message and returns
    // false, so each check can return it directly.
    auto refuseRow = [this](QTableWidget* grid, QWidget* page, int row, const QString& message) {
        pcTable_->setCurrentWidget(page);
        grid->setCurrentCell(row, 0);
        showMessageAt(message, grid);
        return false;
    };
    QStringList names;
    for (int row = 0; row < grdColumns_->rowCount(); ++row) {
        const QString n = QString::number(row + 1);
        const QString name = Trim(CellText(row, ColName));
        const QString type = Trim(CellText(row, ColType));
        if (name.isEmpty())
            return refuseRow(grdColumns_, tsColumns_, row, QStringLiteral("Please input Field Name, Row: ") + n);
        if (creator_) {
            const QString problem = creator_->CheckFieldName(name);
            if (!problem.isEmpty())
                return refuseRow(grdColumns_, tsColumns_, row, problem + QStringLiteral(" Row: ") + n);
        }
        if (type.isEmpty())
            return refuseRow(grdColumns_, tsColumns_, row, QStringLiteral("Please select Data Type, Row: ") + n);
        if (creator_ && Checked(row, ColPrimaryKey) && !creator_->CanBePrimaryKey(type)) {
            // The primary-key flag is cleared before refusing, so pressing OK again passes this
            // check for this row.
            SetChecked(row, ColPrimaryKey, false);
            return refuseRow(grdColumns_, tsColumns_, row, QStringLiteral("can not set primary key to data type ") + type);
        }
        // Names that differ only in case are one column to the database and to the creator.
        const int earlier = IndexOfText(names, name);
        if (earlier >= 0)
            return refuseRow(grdColumns_, tsColumns_, row,
                             QStringLiteral("Duplicate column name \"") + name + QStringLiteral("\" at row ") +
                                 QString::number(earlier + 1) + QStringLiteral(" and row ") + n);
        names << name;
    }
    QStringList indexNames;
    for (int row = 0; row < grdIndexes_->rowCount(); ++row) {
        const QString n = QString::number(row + 1);
        const QString name = Trim(IndexText(row, IdxName));
        if (name.isEmpty())
            return refuseRow(grdIndexes_, tsIndexes_, row, QStringLiteral("Please input Index Name, Row: ") + n);
        if (creator_) {
            const QString problem = creator_->CheckIndexName(name);
            if (!problem.isEmpty())
                return refuseRow(grdIndexes_, tsIndexes_, row, problem + QStringLiteral(" Row: ") + n);
        }
        if (Trim(IndexText(row, IdxColumns)).isEmpty())
            return refuseRow(grdIndexes_, tsIndexes_, row, QStringLiteral("Please input Columns, Row: ") + n);
        // QStringList::indexOf compares with case, so index names that differ only in case pass
        // this check.
        const int earlier = int(indexNames.indexOf(name));
        if (earlier >= 0)
            return refuseRow(grdIndexes_, tsIndexes_, row,
                             QStringLiteral("Duplicate index name \"") + name + QStringLiteral("\" at row ") +
                                 QString::number(earlier + 1) + QStringLiteral(" and row ") + n);
        indexNames << name;
    }
    return true;
}

// Names and types are trimmed, but defaults are kept as typed. An index column list such as "a, ,b
// " becomes "a,b".
TableInfo CreateTableDlg::BuildTableInfo() const {
    TableInfo info(SchemaName(), Trim(edtTableName_->text()));
    for (int row = 0; row < grdColumns_->rowCount(); ++row) {
        const QString name = Trim(CellText(row, ColName));
        info.FieldNames << name;
        info.FieldTypes.SetValue(name, Trim(CellText(row, ColType)));
        info.DefaultValues.SetValue(name, CellText(row, ColDefault));
        info.SetNotNull(name, Checked(row, ColNotNull));
        info.SetPrimaryKey(name, Checked(row, ColPrimaryKey));
        info.SetAutoIncrement(name, Checked(row, ColAutoIncrement));
    }
    for (int row = 0; row < grdIndexes_->rowCount(); ++row) {
        const QString name = Trim(IndexText(row, IdxName));
        QStringList columns;
        for (const QString& c : IndexText(row, IdxColumns).split(u','))
            if (!Trim(c).isEmpty())
                columns << Trim(c);
        info.IndexColumns.SetValue(name, columns.join(u','));
        info.IndexKinds.SetValue(name, IndexText(row, IdxType));
    }
    return info;
}

bool CreateTableDlg::CreateTable() {
    if (!creator_)
        throw Error(QStringLiteral("TCreateTableDlg: no table creator"));
    TableInfo info = BuildTableInfo();
    // The creator holds the address of this local TableInfo, so it is reset to null below, before
    // info goes out of scope.
    creator_->SetTableInfo(&info);
    if (executor_)
        creator_->SetSqlExecutor(executor_);
    bool created = false;
    QString detail;
    // An Error thrown while creating becomes the detail text and counts as a failure. The SQL the
    // creator holds is shown whether or not the create succeeded.
    try {
        created = creator_->CreateTable();
    } catch (const Error& e) {
        detail = e.message();
    }
    const QString sql = creator_->GetSqlText();
    creator_->SetTableInfo(nullptr);
    // Catalogue listeners are told only about a table that was actually created.
    if (created)
        CatalogueEvents::TablesChanged();
    // The form is built on first use and kept by the dialog, so later attempts reuse it.
    if (!sqlMessage_)
        sqlMessage_ = std::make_unique<SqlMessageForm>(this);
    sqlMessage_->SetMessage(created ? QStringLiteral("Table created.") : QStringLiteral("Table create failed."), sql,
                            detail);
    // exec blocks until the form is closed, so the user sees the outcome before the dialog can
    // close.
    sqlMessage_->exec();
    return created;
}

QString CreateTableDlg::SqlText() const { return synSql_->toPlainText(); }

// The SQL is rebuilt from the grids' current content each time it is shown. Without a creator the
// pane is left empty.
void CreateTableDlg::ShowSql(bool sql) {
    if (sql) {
        btnChangeView_->setText(QStringLiteral("View SQL"));
        QString text;
        if (creator_) {
            TableInfo info = BuildTableInfo();
            creator_->SetTableInfo(&info);
            creator_->BuildSql();
            text = creator_->GetSqlText();
            creator_->SetTableInfo(nullptr);
        }
        synSql_->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        panels_->setCurrentIndex(1);
    } else {
        btnChangeView_->setText(QStringLiteral("View Form"));
        panels_->setCurrentIndex(0);
    }
}

// result_ starts false, and ok becomes true only when Validate and CreateTable both return true
// inside GuardUi. Otherwise the dialog stays open for corrections.
void CreateTableDlg::accept() {
    if (viewOnly_) {
        QDialog::accept();
        return;
    }
    result_ = false;
    bool ok = false;
    GuardUi([&] { ok = Validate() && CreateTable(); });
    result_ = ok;
    if (ok)
        QDialog::accept();
}

// Cancelling always leaves Result() false, even after an earlier failed attempt.
void CreateTableDlg::reject() {
    result_ = false;
    QDialog::reject();
}

// ---- the object tree's uses

QString CreateTableDlg::CreateEmptyTable(QWidget* parent, DBObjectFactory& factory, const QString& schema) {
    // The creator is declared before the dialog, so it outlives the dialog, which keeps only a raw
    // pointer to it.
    std::unique_ptr<TableCreator> creator = DBObjectFactory::CreateTableCreator<TableCreator>(factory.GetDBType());
    CreateTableDlg dlg(parent);
    dlg.SetCreator(creator.get());
    dlg.SetSqlExecutor(factory.GetSqlExecutor());
    if (DBDictionary* dictionary = factory.GetDictionary())
        dlg.SetSchemas(*dictionary, schema);
    // The fill runs after SetCreator and SetSchemas, because it uses the creator for names and
    // types.
    dlg.FillFromProposal();
    dlg.exec();
    // Returns the trimmed name only when the table was created; a cancel or a failure gives an
    // empty string.
    return dlg.Result() ? Trim(dlg.CreatedTableName()) : QString();
}

void CreateTableDlg::ViewTableStructure(QWidget* parent, DBObjectFactory& factory, const QString& schema,
                                        const QString& table) {
    std::unique_ptr<TableCreator> creator = DBObjectFactory::CreateTableCreator<TableCreator>(factory.GetDBType());
    CreateTableDlg dlg(parent);
    dlg.SetViewOnly(true);
    dlg.SetCreator(creator.get());
    DBDictionary* dictionary = factory.GetDictionary();
    // Without a dictionary there is nothing to show, and the dialog is never opened.
    if (!dictionary)
        return;
    dlg.SetSchemas(*dictionary, schema);
    std::unique_ptr<TableInfo> info = dictionary->GetTableInfo(schema, table);
    dlg.FillFromTable(*info);
    dlg.exec();
}

} // namespace lorvane
