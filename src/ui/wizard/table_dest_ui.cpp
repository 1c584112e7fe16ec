/*
 * Builds the table destination step from a schema part and a table part, each with a control
 * package, a view and a controller, joined by TableDestController. That controller owns both sub
 * controllers and hands each its slice of one TableDestOptions. A schema change flows from the
 * schema controller's OnChange into the table controller, which refills the table list and keeps
 * the chosen name when the new schema has it; table changes go on to ViewChanged. The table view
 * also lists update keys, creates tables through a dialog and checks the page. ShowTargetData runs
 * a select on a chosen table and shows the rows in a dialog.
 */
#include "ui/wizard/table_dest_ui.h"

#include "app/ui_services.h"
#include "db/db_dictionary.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "db/pg/result.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "session/table_dest_options.h"
#include "source/source_options.h"
#include "table/table_create_helper.h"
#include "table/table_creator.h"
#include "table/table_struct.h"
#include "ui/table/create_table_dlg.h"
#include "ui/ui_error.h"
#include "ui/widgets/buddy_label.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/text_grid.h"
#include "ui/widgets/text_viewer_dialog.h"
#include "ui/widgets/wait_cursor.h"
#include "ui/wizard/wizard_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lorvane {

namespace {

// Keys the handlers pass to EventOpen, matching the control and event names the constructors
// register.
const QString kSchemaChange = QStringLiteral("cbbDestSchema.OnChange");
const QString kNewTableClick = QStringLiteral("btnNewTable.OnClick");
const QString kRefreshClick = QStringLiteral("btnRefreshTables.OnClick");
const QString kTableChange = QStringLiteral("cbbDestTable.OnChange");
const QString kLoadTypeChange = QStringLiteral("cbbLoadType.OnChange");
const QString kUpdateKeyChange = QStringLiteral("cbbUpdateKey.OnChange");
const QString kSaveToSqlClick = QStringLiteral("chkSaveToSql.OnClick");
const QString kSqlFileChange = QStringLiteral("edtSqlFile.OnChange");
const QString kEncodingChange = QStringLiteral("cbbEncoding.OnChange");

// Returns the target's dictionary only when there is a factory, the factory has a dictionary and
// that dictionary has a connection; otherwise it returns null, and the views then list no schemas
// or tables.
DBDictionary* destDictionary() {
    DBObjectFactory* factory = PublishedDestDBObjectFactory();
    DBDictionary* dictionary = factory ? factory->GetDictionary() : nullptr;
    return dictionary && dictionary->Connection() ? dictionary : nullptr;
}

// The entry equal to the text, compared as the list compares (without regard to case).
int findEntry(const QComboBox* box, const QString& text) {
    // An empty text gives -1 at once, so choose clears the box instead of matching an empty entry.
    return text.isEmpty() ? -1 : box->findText(text, Qt::MatchFixedString);
}

void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    // An editable box also has its typed text cleared, so currentText reads empty when no entry is
    // chosen.
    if (index < 0 && box->isEditable())
        box->clearEditText();
}

} // namespace

// ---- packages

void DestSchemaUIPackage::BindControls(QWidget* form) {
    lblDestSchema = FindRequired<QLabel>(form, QStringLiteral("lblDestSchema"));
    cbbDestSchema = FindRequired<QComboBox>(form, QStringLiteral("cbbDestSchema"));
    grdTableList = FindOptional<QWidget>(form, QStringLiteral("grdTableList"));
}

void DestTableUIPackage::BindControls(QWidget* form) {
    cbbDestTable = FindRequired<QComboBox>(form, QStringLiteral("cbbDestTable"));
    btnNewTable = FindRequired<QToolButton>(form, QStringLiteral("btnNewTable"));
    btnRefreshTables = FindRequired<QToolButton>(form, QStringLiteral("btnRefreshTables"));
    cbbLoadType = FindRequired<QComboBox>(form, QStringLiteral("cbbLoadType"));
    lblUpdateKey = FindRequired<QLabel>(form, QStringLiteral("lblUpdateKey"));
    cbbUpdateKey = FindRequired<QComboBox>(form, QStringLiteral("cbbUpdateKey"));
    chkSaveToSql = FindRequired<QCheckBox>(form, QStringLiteral("chkSaveToSql"));
    edtSqlFile = FindRequired<FileNameEdit>(form, QStringLiteral("edtSqlFile"));
    cbbEncoding = FindRequired<QComboBox>(form, QStringLiteral("cbbEncoding"));
    btnShowTableData = FindOptional<QAbstractButton>(form, QStringLiteral("btnShowTableData"));
    btnShowTableCount = FindOptional<QAbstractButton>(form, QStringLiteral("btnShowTableCount"));
}

void TableDestUIPackage::BindControls(QWidget* form) {
    // One form holds the controls of both parts, so both bind against it.
    Schema.BindControls(form);
    Table.BindControls(form);
}

// ---- schema view

DestSchemaView::DestSchemaView(DestSchemaUIPackage& package, DBDictionary* dictionary)
    : p_(package), dictionary_(dictionary) {
    RegisterEvent(QStringLiteral("cbbDestSchema"), QStringLiteral("OnChange"));
    if (dictionary_) {
        // A database without schemas hides the box and its label, but the box is still filled and
        // a selection made as below.
        if (!dictionary_->SupportsSchemas()) {
            p_.cbbDestSchema->hide();
            p_.lblDestSchema->hide();
        }
        p_.cbbDestSchema->addItems(dictionary_->GetSchemas());
        // A new session starts at the default schema unless the object tree has chosen one.
        QString current = dictionary_->CurrentSchema;
        if (current.isEmpty())
            current = dictionary_->GetDefaultSchema();
        SelectSchema(current);
    }
    connect(p_.cbbDestSchema, &QComboBox::activated, this, [this] {
        if (!EventOpen(kSchemaChange))
            return;
        GuardUi([this] {
            // The wait cursor covers whatever the change sets off, such as the table list being
            // refilled for the new schema.
            WaitCursor wait;
            DoChange(p_.cbbDestSchema);
        });
    });
}

void DestSchemaView::SelectSchema(const QString& name) {
    QComboBox* box = p_.cbbDestSchema;
    // An exact, case-sensitive match comes first. A name that is not found falls back to the first
    // entry when there is one, so "Sales" among public and sales selects public. An empty name
    // gives -1 and no selection.
    int i = box->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i < 0 && !name.isEmpty() && box->count() > 0)
        i = 0;
    box->setCurrentIndex(i);
}

QString DestSchemaView::SchemaName() const { return p_.cbbDestSchema->currentText(); }

// ---- table view

DestTableView::DestTableView(DestTableUIPackage& package, DBDictionary* dictionary, const QString& schema)
    : p_(package), dictionary_(dictionary), schema_(schema) {
    RegisterEvent(QStringLiteral("btnNewTable"), QStringLiteral("OnClick"));
    RegisterEvent(QStringLiteral("btnRefreshTables"), QStringLiteral("OnClick"));
    RegisterEvent(QStringLiteral("cbbDestTable"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("cbbLoadType"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("cbbUpdateKey"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("chkSaveToSql"), QStringLiteral("OnClick"));
    RegisterEvent(QStringLiteral("edtSqlFile"), QStringLiteral("OnChange"));
    RegisterEvent(QStringLiteral("cbbEncoding"), QStringLiteral("OnChange"));
    // Starts with the schema's tables listed but none chosen, and the key box shown or hidden for
    // the initial load type.
    fillTables();
    choose(p_.cbbDestTable, -1);
    showUpdateKey();

    connect(p_.cbbDestTable, &QComboBox::activated, this, [this] {
        if (!EventOpen(kTableChange))
            return;
        GuardUi([this] {
            // Keys are refilled before the change is reported, so listeners see the new table's
            // key list.
            fillUpdateKeys();
            DoChange(p_.cbbDestTable);
        });
    });
    connect(p_.cbbLoadType, &QComboBox::activated, this, [this] {
        // Key visibility follows the load type even while events are suspended; only the change
        // report is gated.
        showUpdateKey();
        if (EventOpen(kLoadTypeChange))
            GuardUi([this] { DoChange(p_.cbbLoadType); });
    });
    auto keyChanged = [this] {
        if (EventOpen(kUpdateKeyChange))
            GuardUi([this] { DoChange(p_.cbbUpdateKey); });
    };
    connect(p_.cbbUpdateKey, &QComboBox::activated, this, keyChanged);
    // A typed key counts once editing ends with real edits. Clearing the modified flag stops a
    // later focus loss without typing from reporting the key again.
    if (QLineEdit* edit = p_.cbbUpdateKey->lineEdit())
        connect(edit, &QLineEdit::editingFinished, this, [this, keyChanged] {
            if (p_.cbbUpdateKey->lineEdit()->isModified()) {
                p_.cbbUpdateKey->lineEdit()->setModified(false);
                keyChanged();
            }
        });
    connect(p_.chkSaveToSql, &QCheckBox::clicked, this, [this](bool on) {
        if (!EventOpen(kSaveToSqlClick))
            return;
        // The user has already ticked the box; SetSaveToSql here enables or disables the file and
        // encoding boxes to match.
        SetSaveToSql(on);
        GuardUi([this] { DoChange(p_.chkSaveToSql); });
    });
    // A typed name counts when the box is left, a browsed one at once.
    auto fileChanged = [this] {
        if (EventOpen(kSqlFileChange))
            GuardUi([this] { DoChange(p_.edtSqlFile); });
    };
    connect(p_.edtSqlFile->lineEdit(), &QLineEdit::editingFinished, this, [this, fileChanged] {
        if (p_.edtSqlFile->lineEdit()->isModified()) {
            p_.edtSqlFile->lineEdit()->setModified(false);
            fileChanged();
        }
    });
    connect(p_.edtSqlFile, &FileNameEdit::browsed, this, fileChanged);
    connect(p_.cbbEncoding, &QComboBox::activated, this, [this] {
        if (EventOpen(kEncodingChange))
            GuardUi([this] { DoChange(p_.cbbEncoding); });
    });
    connect(p_.btnRefreshTables, &QToolButton::clicked, this, [this] {
        if (EventOpen(kRefreshClick))
            GuardUi([this] { RefreshTables(); });
    });
    connect(p_.btnNewTable, &QToolButton::clicked, this, [this] {
        if (EventOpen(kNewTableClick))
            GuardUi([this] { CreateNewTable(); });
    });
    // Both data buttons are optional in the form and are not gated by EventOpen.
    if (p_.btnShowTableData)
        connect(p_.btnShowTableData, &QAbstractButton::clicked, this, [this] { GuardUi([this] { showTableData(false); }); });
    if (p_.btnShowTableCount)
        connect(p_.btnShowTableCount, &QAbstractButton::clicked, this, [this] { GuardUi([this] { showTableData(true); }); });
}

void DestTableView::fillTables() {
    p_.cbbDestTable->clear();
    if (dictionary_)
        p_.cbbDestTable->addItems(dictionary_->GetTables(schema_));
}

void DestTableView::fillUpdateKeys() {
    QComboBox* box = p_.cbbUpdateKey;
    box->clear();
    box->clearEditText();
    const QString table = TableName();
    // If no entry is chosen, or the name is empty, the key box stays empty; a typed name not in
    // the list is not looked up.
    if (!dictionary_ || p_.cbbDestTable->currentIndex() < 0 || table.isEmpty())
        return;
    // Unique key columns come first, then every other column of the table in field order, each
    // name once, with IndexOfText doing the duplicate test. Example: key id and fields id, name
    // give id, name.
    QStringList keys = dictionary_->GetUniqueKeyColumns(schema_, table);
    for (const NameValueList::Entry& column : dictionary_->GetDBFieldTypes(schema_, table))
        if (IndexOfText(keys, column.Name) < 0)
            keys << column.Name;
    box->addItems(keys);
    // No key is preselected; the session or the user picks one.
    choose(box, -1);
}

void DestTableView::showUpdateKey() {
    const QString type = LoadType();
    // Only the exact texts "Update" and "Upsert" need a key, and Check asks for one under the same
    // rule.
    const bool key = type == QStringLiteral("Update") || type == QStringLiteral("Upsert");
    p_.lblUpdateKey->setVisible(key);
    p_.cbbUpdateKey->setVisible(key);
}

void DestTableView::SetSchema(const QString& name) {
    // The same name does nothing, so the list is not refilled and the choice is not lost.
    if (name == schema_)
        return;
    schema_ = name;
    // The table name is read before the refill clears the list, then chosen again. If the new
    // schema has no such table, the choice and the key list become empty.
    const QString table = TableName();
    fillTables();
    SelectTable(table);
}

void DestTableView::SelectTable(const QString& name) {
    choose(p_.cbbDestTable, findEntry(p_.cbbDestTable, name));
    fillUpdateKeys();
}

void DestTableView::SelectLoadType(const QString& text) {
    // findText uses its default exact, case-sensitive matching here, so an unknown text leaves no
    // load type chosen and hides the key box.
    p_.cbbLoadType->setCurrentIndex(p_.cbbLoadType->findText(text));
    showUpdateKey();
}

void DestTableView::SelectUpdateKey(const QString& text) { choose(p_.cbbUpdateKey, findEntry(p_.cbbUpdateKey, text)); }

void DestTableView::SetSaveToSql(bool on) {
    p_.chkSaveToSql->setChecked(on);
    p_.edtSqlFile->setEnabled(on);
    p_.cbbEncoding->setEnabled(on);
}

void DestTableView::RefreshTables() {
    // Works like a schema change without a new schema: the chosen name is kept across the refill.
    const QString table = TableName();
    fillTables();
    SelectTable(table);
}

void DestTableView::FollowSource(const QString& itemName) {
    SelectTable(itemName);
    // A change is reported only when the source's item name matched a table; with no match nothing
    // is reported, although SelectTable has cleared the choice and the keys.
    if (p_.cbbDestTable->currentIndex() >= 0)
        DoChange(p_.cbbDestTable);
}

bool DestTableView::CreateNewTable() {
    DBObjectFactory* factory = PublishedDestDBObjectFactory();
    // Throws when there is no connection to the target.
    if (!factory || !dictionary_)
        throw Error(QStringLiteral("Not connected to the target database."));
    std::unique_ptr<TableCreator> creator = DBObjectFactory::CreateTableCreator<TableCreator>(factory->GetDBType());

    // The source's columns, typed from its sample as a headless create types them.
    TableCreateHelper helper;
    // With a source, its column names are typed from its sample rows and proposed as columns for
    // the target's database type, with the source item's name as the table name. Without a source,
    // the dialog gets the helper's defaults.
    if (source_) {
        TableStruct typed;
        typed.SetFields(source_->AllColumnNames);
        typed.ReadSourceSampleForFieldTypes(source_->SampleRows);
        helper.TableName = source_->ItemName;
        helper.ProposeColumns(typed.FieldTypeNames(), factory->GetDBType());
    }
    CreateTableDlg dlg(p_.cbbDestTable->window());
    dlg.SetCreator(creator.get());
    dlg.SetSqlExecutor(factory->GetSqlExecutor());
    dlg.SetSchemas(*dictionary_, schema_);
    dlg.SetTableName(helper.TableName);
    dlg.SetProposedColumns(helper.Proposals);
    dlg.FillFromProposal();
    dlg.exec();
    // A cancelled dialog changes nothing. A created table is listed, chosen by its trimmed name
    // and reported with the new-table button as sender.
    if (!dlg.Result())
        return false;
    fillTables();
    SelectTable(Trim(dlg.CreatedTableName()));
    DoChange(p_.btnNewTable);
    return true;
}

void DestTableView::showTableData(bool count) {
    // Does nothing until a table is chosen from the list; count selects the row count instead of
    // the rows.
    if (!dictionary_ || p_.cbbDestTable->currentIndex() < 0)
        return;
    ShowTargetData(p_.cbbDestTable->window(), *dictionary_, schema_, TableName(), count);
}

bool DestTableView::Check() {
    // Each refusal shows its message, moves focus to the control to fix and fails the check.
    // Checks run in page order and stop at the first failure.
    auto refuse = [](const QString& message, QWidget* control) {
        UiServices::Current().ShowMessage(message);
        control->setFocus();
        return false;
    };
    if (Trim(TableName()).isEmpty())
        return refuse(QStringLiteral("select table name"), p_.cbbDestTable);
    const QString type = Trim(LoadType());
    if (type.isEmpty())
        return refuse(QStringLiteral("select load type"), p_.cbbLoadType);
    // Example: load type Upsert with an empty key box is refused with "select update key"; any
    // other type passes with an empty key.
    if ((type == QStringLiteral("Update") || type == QStringLiteral("Upsert")) && UpdateKey().isEmpty())
        return refuse(QStringLiteral("select update key"), p_.cbbUpdateKey);
    if (SaveToSql() && SqlFile().isEmpty())
        return refuse(QStringLiteral("enter SQL file name"), p_.edtSqlFile->lineEdit());
    return true;
}

QString DestTableView::TableName() const { return p_.cbbDestTable->currentText(); }
QString DestTableView::LoadType() const { return p_.cbbLoadType->currentText(); }
QString DestTableView::UpdateKey() const { return p_.cbbUpdateKey->currentText(); }
bool DestTableView::SaveToSql() const { return p_.chkSaveToSql->isChecked(); }
QString DestTableView::SqlFile() const { return p_.edtSqlFile->text(); }
QString DestTableView::Encoding() const { return p_.cbbEncoding->currentText(); }

// ---- controllers

DestSchemaOptions* DestSchemaController::SchemaOptions() const { return dynamic_cast<DestSchemaOptions*>(Options()); }

void DestSchemaController::CreateView() {
    auto& package = CastPackage<DestSchemaUIPackage>(Package(), QStringLiteral("TDestSchemaUIPackage"));
    SetView(std::make_unique<DestSchemaView>(package, destDictionary()));
}

void DestSchemaController::SaveToOptions() {
    if (DestSchemaOptions* options = SchemaOptions())
        options->Schema = SchemaView()->SchemaName();
}

void DestSchemaController::LoadFromOptions() {
    if (DestSchemaOptions* options = SchemaOptions())
        SchemaView()->SelectSchema(options->Schema);
}

DestTableOptions* DestTableController::TableOptions() const { return dynamic_cast<DestTableOptions*>(Options()); }

void DestTableController::CreateView() {
    auto& package = CastPackage<DestTableUIPackage>(Package(), QStringLiteral("TDestTableUIPackage"));
    DBDictionary* dictionary = destDictionary();
    // The parent sets the starting schema from the schema box. With none, the dictionary's default
    // is used, and with no dictionary the schema stays empty.
    QString schema = initialSchema_;
    if (schema.isEmpty() && dictionary)
        schema = dictionary->GetDefaultSchema();
    auto view = std::make_unique<DestTableView>(package, dictionary, schema);
    // The view gets the source held so far; later sources arrive through SetSourceOptions.
    view->SetSource(source_);
    SetView(std::move(view));
}

void DestTableController::SetSourceOptions(SourceOptions* source) {
    DestController::SetSourceOptions(source);
    // Before the view exists, only the stored source changes, and CreateView passes it on.
    if (View())
        TableView()->SetSource(source);
}

void DestTableController::SaveToOptions() {
    DestTableOptions* options = TableOptions();
    if (!options)
        return;
    DestTableView* view = TableView();
    options->Schema = view->Schema();
    options->Table = view->TableName();
    options->LoadType = view->LoadType();
    options->UpdateKey = view->UpdateKey();
    options->SaveToSql = view->SaveToSql();
    options->SqlFile = view->SqlFile();
    options->SqlEncoding = view->Encoding();
}

void DestTableController::LoadFromOptions() {
    DestTableOptions* options = TableOptions();
    if (!options)
        return;
    DestTableView* view = TableView();
    // The schema goes first so the table list belongs to it, then the table, which refills the
    // keys, then the load type, then the key, which needs those keys listed.
    if (schemaOptions_)
        view->SetSchema(schemaOptions_->Schema);
    view->SelectTable(options->Table);
    view->SelectLoadType(options->LoadType);
    view->SelectUpdateKey(options->UpdateKey);
    view->SetSaveToSql(options->SaveToSql);
    {
        // Signals from the file box are blocked while the saved name is set, so loading reports no
        // SQL file change.
        const QSignalBlocker block(view->Package().edtSqlFile);
        view->Package().edtSqlFile->setText(options->SqlFile);
    }
    QComboBox* encoding = view->Package().cbbEncoding;
    // A session that names no encoding keeps naming none.
    encoding->setCurrentIndex(encoding->findText(options->SqlEncoding));
}

void DestTableController::SetSchema(const QString& name) {
    if (View())
        TableView()->SetSchema(name);
}

void DestTableController::FollowSource() {
    if (View() && source_)
        TableView()->FollowSource(source_->ItemName);
}

TableDestController::TableDestController()
    : schema_(std::make_unique<DestSchemaController>()), table_(std::make_unique<DestTableController>()) {
    AddSubController(schema_.get());
    AddSubController(table_.get());
    // A new schema refills the table list; the table's own choice is what the field map follows.
    schema_->OnChange = [this](QObject*) {
        // A schema controller without options yields an empty schema. The table options copy it so
        // a saved session names the same schema in both places.
        const QString schema = schema_->SchemaOptions() ? schema_->SchemaOptions()->Schema : QString();
        if (table_->TableOptions())
            table_->TableOptions()->Schema = schema;
        table_->SetSchema(schema);
    };
    // Table changes are passed to ViewChanged with their sender.
    table_->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

TableDestController::~TableDestController() = default;

void TableDestController::SetOptions(DataConvertModel* options) {
    // Any other options type is an error naming the real class, or "nil" for a null pointer.
    auto* dest = dynamic_cast<TableDestOptions*>(options);
    if (!dest)
        throw Error(QStringLiteral("Cast Error: TDataConvertModel to TTableDestOptions, Real type: ") +
                    (options ? options->ClassName() : QStringLiteral("nil")));
    DataConvertController::SetOptions(options);
    dest_ = dest;
    // Each sub controller gets its own part of the one options object, and the table controller
    // also keeps the schema part so it can follow it when loading.
    schema_->SetOptions(&dest->SchemaOptions);
    table_->SetOptions(&dest->TableOptions);
    table_->SetSchemaOptions(&dest->SchemaOptions);
}

void TableDestController::SetSourceOptions(SourceOptions* source) {
    DestController::SetSourceOptions(source);
    table_->SetSourceOptions(source);
}

void TableDestController::InitUIForSubControllers() {
    auto& package = CastPackage<TableDestUIPackage>(Package(), QStringLiteral("TTableDestUIPackage"));
    // The schema view must exist first, because its shown schema is what the table list starts
    // from.
    schema_->InitUI(&package.Schema);
    // The table list starts at the schema the schema box shows (and the session saves).
    table_->SetInitialSchema(schema_->SchemaView()->SchemaName());
    table_->InitUI(&package.Table);
    table_->SetSourceOptions(source_);
    // Saving right away puts the shown schema into the session and mirrors it into the table
    // options, so the two agree before any load.
    schema_->SaveToOptions();
    if (dest_)
        dest_->TableOptions.Schema = dest_->SchemaOptions.Schema;
}

void TableDestController::SourceChanged() { table_->FollowSource(); }

void TableDestController::ViewTarget() {
    if (!dest_)
        return;
    // Without a table view, the dialogs open with no parent.
    QWidget* parent = table_->View() ? table_->TableView()->Package().cbbDestTable->window() : nullptr;
    // With SQL output on, the written file is shown in a text viewer titled with its name instead
    // of querying the database.
    if (dest_->TableOptions.SaveToSql) {
        TextViewerDialog viewer(parent);
        const QString file = dest_->TableOptions.SqlFile;
        viewer.setWindowTitle(file);
        viewer.LoadFile(file, TextViewerDialog::KindOfFile(file));
        viewer.exec();
        return;
    }
    DBDictionary* dictionary = destDictionary();
    if (!dictionary)
        throw Error(QStringLiteral("Not connected to the target database."));
    // Otherwise a connection is required, and the table's rows are shown under the trimmed schema.
    ShowTargetData(parent, *dictionary, Trim(dest_->SchemaOptions.Schema), dest_->GetTableName());
}

// ---- the target's data

void ShowTargetData(QWidget* parent, DBDictionary& dictionary, const QString& schema, const QString& table, bool count) {
    // Names listed by the catalogue are quoted as they are, inner quotes doubled.
    const QString sql = (count ? QStringLiteral("select count(1) from ") : QStringLiteral("select * from ")) +
                        dictionary.GetCatalogQualifiedName(schema, table);
    pg::Result result;
    {
        // The wait cursor lives only for the query, so it is gone before the dialog opens.
        WaitCursor wait;
        result = dictionary.Connection()->Exec(sql);
    }
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("TargetDataDlg"));
    // The statement serves as the title and as a selectable plain-text label, so names in it are
    // not read as markup.
    dlg.setWindowTitle(sql);
    auto* statement = Named(new QLabel(sql, &dlg), "lblSql");
    statement->setTextFormat(Qt::PlainText);
    statement->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* grid = Named(new TextGrid(&dlg), "grdData");
    grid->setAccessibleName(QStringLiteral("Data"));
    std::vector<QStringList> rows;
    // The first grid row holds the column names, followed by one row per result row, with each
    // value read by row and column.
    rows.push_back(result.ColumnNames());
    for (int r = 0; r < result.Rows(); ++r) {
        QStringList row;
        for (int c = 0; c < result.Columns(); ++c)
            row << result.Value(r, c);
        rows.push_back(row);
    }
    grid->Model().SetCells(result.Columns(), std::move(rows));
    auto* close = Named(new QPushButton(QStringLiteral("Close"), &dlg), "btnClose");
    QObject::connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(statement);
    layout->addWidget(grid, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    dlg.resize(640, 400);
    dlg.exec();
}

} // namespace lorvane
