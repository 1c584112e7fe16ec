#include "ui/wizard/field_map_ui.h"

#include "app/log.h"
#include "app/ui_services.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "session/table_dest_options.h"
#include "source/source_options.h"
#include "ui/ui_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace lorvane {

namespace {

QComboBox* comboAt(const QTableWidget* grid, int row, int column) {
    return qobject_cast<QComboBox*>(grid->cellWidget(row, column));
}

QString itemText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// ---- package

void FieldMapUIPackage::BindControls(QWidget* form) {
    grdFields = FindRequired<QTableWidget>(form, QStringLiteral("grdFields"));
    btnSelectAll = FindRequired<QPushButton>(form, QStringLiteral("btnSelectAll"));
    btnSelectNone = FindRequired<QPushButton>(form, QStringLiteral("btnSelectNone"));
    cbMapColumns = FindOptional<QCheckBox>(form, QStringLiteral("cbMapColumns"));
}

// ---- view

FieldMapView::FieldMapView(FieldMapUIPackage& package) : p_(package) {
    QTableWidget* grid = p_.grdFields;
    grid->setColumnCount(ColumnCount);
    grid->setHorizontalHeaderLabels({QStringLiteral("Include"), QStringLiteral("File Column"),
                                     QStringLiteral("Table Field"), QStringLiteral("Date/Number Format"),
                                     QStringLiteral("NULLIF")});
    for (int c = 0; c < ColumnCount; ++c)
        grid->setColumnWidth(c, kWidths[c]);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setShowGrid(true);
    connect(p_.btnSelectAll, &QPushButton::clicked, this, [this] {
        SetAllIncluded(true);
        GuardUi([this] { DoChange(p_.btnSelectAll); });
    });
    connect(p_.btnSelectNone, &QPushButton::clicked, this, [this] {
        SetAllIncluded(false);
        GuardUi([this] { DoChange(p_.btnSelectNone); });
    });
    if (p_.cbMapColumns) {
        p_.grdFields->hide();
        p_.btnSelectAll->hide();
        p_.btnSelectNone->hide();
        connect(p_.cbMapColumns, &QCheckBox::toggled, this, [this](bool on) { SetMapColumns(on); });
    }
}

int FieldMapView::RowCount() const { return p_.grdFields->rowCount(); }

void FieldMapView::SetRowCount(int count) {
    QTableWidget* grid = p_.grdFields;
    grid->setRowCount(0);
    grid->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        auto* include = new QTableWidgetItem;
        include->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        include->setCheckState(Qt::Checked);
        grid->setItem(row, ColInclude, include);
        auto* name = new QTableWidgetItem;
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, ColFileData, name);
        auto* format = new QComboBox;
        format->setEditable(true);
        format->setFrame(false);
        format->setAccessibleName(QStringLiteral("Date/Number Format"));
        format->addItems(formatChoices_);
        format->setCurrentIndex(-1);
        format->clearEditText();
        grid->setCellWidget(row, ColDataFormat, format);
        grid->setItem(row, ColNullIf, new QTableWidgetItem);
        newRow(row);
    }
}

bool FieldMapView::Include(int row) const {
    const QTableWidgetItem* item = p_.grdFields->item(row, ColInclude);
    return item && item->checkState() == Qt::Checked;
}

void FieldMapView::SetInclude(int row, bool on) {
    if (QTableWidgetItem* item = p_.grdFields->item(row, ColInclude))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QString FieldMapView::FileColumn(int row) const { return itemText(p_.grdFields, row, ColFileData); }

void FieldMapView::SetFileColumn(int row, const QString& text) {
    if (QTableWidgetItem* item = p_.grdFields->item(row, ColFileData))
        item->setText(text);
}

QString FieldMapView::Format(int row) const {
    QComboBox* box = comboAt(p_.grdFields, row, ColDataFormat);
    return box ? box->currentText() : QString();
}

void FieldMapView::SetFormat(int row, const QString& text) {
    if (QComboBox* box = comboAt(p_.grdFields, row, ColDataFormat)) {
        const int i = text.isEmpty() ? -1 : box->findText(text);
        box->setCurrentIndex(i);
        if (i < 0)
            box->setEditText(text);
    }
}

QString FieldMapView::NullIf(int row) const { return itemText(p_.grdFields, row, ColNullIf); }

void FieldMapView::SetNullIf(int row, const QString& text) {
    if (QTableWidgetItem* item = p_.grdFields->item(row, ColNullIf))
        item->setText(text);
}

void FieldMapView::SelectRow(int row) {
    p_.grdFields->setCurrentCell(row, ColFieldName);
    p_.grdFields->setFocus();
}

int FieldMapView::SelectedRow() const { return p_.grdFields->currentRow(); }

void FieldMapView::SetAllIncluded(bool on) {
    for (int row = 0; row < RowCount(); ++row)
        SetInclude(row, on);
}

void FieldMapView::SetFormatChoices(const QStringList& choices) {
    formatChoices_ = choices;
    QTableWidget* grid = p_.grdFields;
    const bool hide = choices.isEmpty();
    grid->setColumnHidden(ColDataFormat, hide);
    const int grow = hide ? (kWidths[ColDataFormat] + 1) / 2 : 0;
    grid->setColumnWidth(ColFileData, kWidths[ColFileData] + grow);
    grid->setColumnWidth(ColFieldName, kWidths[ColFieldName] + grow);
    for (int row = 0; row < RowCount(); ++row)
        if (QComboBox* box = comboAt(grid, row, ColDataFormat)) {
            const QString text = box->currentText();
            box->clear();
            box->addItems(choices);
            SetFormat(row, text);
        }
    FormatsChanged();
}

bool FieldMapView::MapColumnsChecked() const { return !p_.cbMapColumns || p_.cbMapColumns->isChecked(); }

void FieldMapView::SetMapColumns(bool on) {
    if (!p_.cbMapColumns)
        return;
    p_.cbMapColumns->setChecked(on);
    p_.grdFields->setVisible(on);
    p_.btnSelectAll->setVisible(on);
    p_.btnSelectNone->setVisible(on);
}

bool FieldMapView::Check() {
    if (p_.cbMapColumns && !p_.cbMapColumns->isChecked())
        return true;
    QList<int> ticked;
    for (int row = 0; row < RowCount(); ++row)
        if (Include(row))
            ticked << row;
    if (ticked.isEmpty()) {
        UiServices::Current().ShowMessage(QStringLiteral("please select table fields."));
        p_.grdFields->setFocus();
        return false;
    }
    if (!AllowEmptyField) {
        for (int row : ticked) {
            if (GetTableField(row).isEmpty()) {
                UiServices::Current().ShowMessage(QStringLiteral("please config field #") + QString::number(row + 1));
                SelectRow(row);
                return false;
            }
        }
    }
    for (int i : ticked) {
        for (int j : ticked) {
            if (i == j || GetTableField(i) != GetTableField(j))
                continue;
            const int later = qMax(i, j), earlier = qMin(i, j);
            UiServices::Current().ShowMessage(QStringLiteral("field #") + QString::number(later + 1) +
                                              QStringLiteral(" should not same as field #") +
                                              QString::number(earlier + 1) + QStringLiteral(" please change it."));
            SelectRow(later);
            return false;
        }
    }
    return true;
}

// ---- the table field column

void TableFieldMapView::newRow(int row) {
    auto* box = new QComboBox;
    box->setFrame(false);
    box->setAccessibleName(QStringLiteral("Table Field"));
    box->addItems(fields_);
    box->setCurrentIndex(-1);
    p_.grdFields->setCellWidget(row, ColFieldName, box);
    connect(box, &QComboBox::activated, this, [this, box] {
        // The row of the box as it is now (rows may have moved since it was made).
        for (int r = 0; r < RowCount(); ++r)
            if (p_.grdFields->cellWidget(r, ColFieldName) == box) {
                if (OnFieldChosen)
                    OnFieldChosen(r, box->currentText());
                break;
            }
    });
}

QString TableFieldMapView::GetTableField(int row) const {
    QComboBox* box = comboAt(p_.grdFields, row, ColFieldName);
    return box && box->currentIndex() >= 0 ? box->currentText() : QString();
}

void TableFieldMapView::SetTableField(int row, const QString& name) {
    if (QComboBox* box = comboAt(p_.grdFields, row, ColFieldName))
        box->setCurrentIndex(name.isEmpty() ? -1 : box->findText(name, Qt::MatchFixedString));
}

void TableFieldMapView::SetFieldChoices(const QStringList& names) {
    fields_ = names;
    for (int row = 0; row < RowCount(); ++row)
        if (QComboBox* box = comboAt(p_.grdFields, row, ColFieldName)) {
            const QString chosen = GetTableField(row);
            box->clear();
            box->addItems(names);
            SetTableField(row, chosen);
        }
}

// ---- controllers

void FieldMapController::SaveToOptions() {
    FieldMapView* view = MapView();
    if (!view || !source_ || !dest_)
        return;
    source_->MapColumns = view->MapColumnsChecked();
    if (!source_->MapColumns)
        return;
    source_->ClearColumnSelection();
    dest_->ClearFields();
    auto* table = dynamic_cast<TableFieldMapController*>(this);
    for (int row = 0; row < view->RowCount(); ++row) {
        if (!view->Include(row))
            continue;
        source_->SelectedColumnIndexes << row;
        source_->SelectedColumnNames << view->FileColumn(row);
        const QString field = view->GetTableField(row);
        QString format = view->Format(row);
        // A format is kept only for a field that takes one.
        if (table && !table->MatchFormatTakes(field))
            format.clear();
        dest_->AddField(DestItemInfo(field, format, view->NullIf(row), view->GetItemFlag(row)));
    }
}

void FieldMapController::LoadFromOptions() {
    FieldMapView* view = MapView();
    if (!view || !source_ || !dest_)
        return;
    view->SetMapColumns(source_->MapColumns);
    if (view->Package().cbMapColumns && !source_->MapColumns)
        return;
    FillRows();
    FillFieldChoices();

    // Saved entry i (a source column name, or its number in older files) goes with destination
    // item i. An entry whose column is gone is dropped together with its item, so the items that
    // stay keep their own columns.
    const QStringList names = source_->SelectedColumnNames;
    const QList<int> numbers = source_->SelectedColumnIndexes;
    const int saved = int(qMax(names.size(), numbers.size()));
    QHash<int, int> itemOfColumn; // current column index -> saved item
    QList<int> columns;
    for (int i = 0; i < saved; ++i) {
        int column = -1;
        if (i < names.size() && !names[i].isEmpty())
            column = source_->IndexOfColumn(names[i]);
        else if (i < numbers.size() && numbers[i] >= 0 && numbers[i] < source_->AllColumnNames.size())
            column = numbers[i];
        if (column < 0 || itemOfColumn.contains(column))
            continue;
        itemOfColumn.insert(column, i);
        columns << column;
    }
    source_->SelectedColumnIndexes = columns;
    source_->SelectedColumnNames.clear();
    for (int column : columns)
        source_->SelectedColumnNames << source_->AllColumnNames.value(column);

    const QStringList& fields = dest_->DestFieldNames;
    for (int row = 0; row < view->RowCount(); ++row) {
        if (saved > 0 && !itemOfColumn.contains(row)) {
            view->SetInclude(row, false);
            view->SetTableField(row, QString());
            continue;
        }
        view->SetInclude(row, true);
        // Without saved columns, the items go with the rows in order.
        const int item = saved > 0 ? itemOfColumn.value(row) : row;
        if (item < 0 || item >= fields.size()) {
            view->SetTableField(row, QString());
            continue;
        }
        const QString& field = fields[item];
        view->SetTableField(row, field);
        view->SetFormat(row, dest_->FieldFormats.Value(field));
        view->SetNullIf(row, dest_->FieldNullIfs.Value(field));
        view->SetItemFlag(row, dest_->MarkedFields.contains(field));
    }
}

TableFieldMapController::TableFieldMapController() = default;
TableFieldMapController::~TableFieldMapController() = default;

void TableFieldMapController::CreateView() {
    auto& package = CastPackage<FieldMapUIPackage>(Package(), QStringLiteral("TFieldMapUIPackage"));
    auto view = std::make_unique<TableFieldMapView>(package);
    view->OnFieldChosen = [this](int row, const QString& field) { TableView()->SetFormat(row, MatchFormat(field, row)); };
    SetView(std::move(view));
    table_.SetDBType(QStringLiteral("Postgres"));
    TableView()->SetFormatChoices(matcher().FormatChoices());
}

void TableFieldMapController::SetDestOptions(DestOptions* dest) {
    FieldMapController::SetDestOptions(dest);
    tableDest_ = dynamic_cast<TableDestOptions*>(dest);
}

TableDateFormatMatcher TableFieldMapController::matcher() const {
    return TableDateFormatMatcher(table_.DateParser.get(), [this](const QString& field) {
        const auto it = table_.FieldTypes.constFind(field);
        return it == table_.FieldTypes.constEnd() ? FieldType::ftUnknown : it.value();
    });
}

bool TableFieldMapController::MatchFormatTakes(const QString& field) const {
    return !field.isEmpty() && matcher().IsDateField(field);
}

QString TableFieldMapController::MatchFormat(const QString& field, int row) const {
    if (!source_ || field.isEmpty())
        return {};
    return matcher().Match(field, row, source_->SampleRows);
}

void TableFieldMapController::readTable() {
    table_.Clear();
    if (!tableDest_ || tableDest_->GetTableName().isEmpty())
        return;
    DBObjectFactory* factory = PublishedDestDBObjectFactory();
    if (!factory || !factory->GetLogon() || !factory->GetLogon()->IsConnected())
        return;
    if (table_.Factory() != factory)
        table_.SetFactory(factory);
    table_.SchemaName = Trim(tableDest_->SchemaOptions.Schema);
    table_.TableName = tableDest_->GetTableName();
    try {
        table_.FillStruct();
    } catch (const Error& e) {
        // A table that cannot be read offers no fields; the page's check says what is missing.
        Log::Global().Debug(QStringLiteral("TTableFieldMapController.FillFieldChoices, ") + e.message());
        table_.TableFieldNames.clear();
        table_.FieldTypes.clear();
    }
}

void TableFieldMapController::FillRows() {
    TableFieldMapView* view = TableView();
    const QStringList columns = source_ ? source_->AllColumnNames : QStringList();
    view->SetRowCount(int(columns.size()));
    for (int row = 0; row < columns.size(); ++row) {
        view->SetInclude(row, true);
        view->SetFileColumn(row, columns[row]);
        view->SetTableField(row, QString());
        view->SetNullIf(row, QStringLiteral("NULL"));
    }
}

void TableFieldMapController::FillFieldChoices() {
    readTable();
    TableView()->SetFieldChoices(table_.TableFieldNames);
}

void TableFieldMapController::AutoMap() {
    TableFieldMapView* view = TableView();
    const QStringList& fields = table_.TableFieldNames;
    const int rows = view->RowCount();
    if (fields.isEmpty() || rows == 0 || !source_ || source_->AllColumnNames.size() < rows)
        return;
    for (int row = 0; row < rows; ++row) {
        view->SetTableField(row, QString());
        view->SetFormat(row, QString());
        view->SetNullIf(row, QString());
        QString name = Trim(source_->AllColumnNames[row]);
        view->SetTableField(row, name);
        view->SetNullIf(row, QStringLiteral("NULL"));
        if (view->GetTableField(row).isEmpty()) {
            for (QChar c : {QChar(u'.'), QChar(u':'), QChar(u'\\'), QChar(u'/')})
                name.replace(c, u'_');
            view->SetTableField(row, name);
            view->SetNullIf(row, QStringLiteral("NULL"));
        }
        if (view->GetTableField(row).isEmpty() && fields.size() == rows)
            view->SetTableField(row, fields[row]);
        const QString field = view->GetTableField(row);
        if (!field.isEmpty())
            view->SetFormat(row, MatchFormat(field, row));
    }
}

void TableFieldMapController::SourceChanged() {
    FillRows();
    AutoMap();
}

void TableFieldMapController::DestChanged() {
    FillRows();
    FillFieldChoices();
    AutoMap();
}

bool TableFieldMapController::CheckOptions() {
    if (!tableDest_)
        return true;
    const QString key = tableDest_->TableOptions.UpdateKey;
    if (key.isEmpty())
        return true;
    TableFieldMapView* view = TableView();
    for (int row = 0; row < view->RowCount(); ++row)
        if (view->Include(row) && view->GetTableField(row) == key)
            return true;
    UiServices::Current().ShowMessage(QStringLiteral("Please check Update Key: ") + key);
    return false;
}

} // namespace lorvane
