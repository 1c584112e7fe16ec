#pragma once

#include "table/db_table_struct.h"
#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/data_convert_view.h"
#include "ui/wizard/ui_package.h"
#include "values/date_format_matcher.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <vector>
#include <functional>

class QCheckBox;
class QPushButton;
class QTableView;

namespace lorvane {

class TableDestOptions;

class FieldMapUIPackage final : public PartUIPackage {
    LORVANE_RTTI_CLASS(TFieldMapUIPackage)
public:
    void BindControls(QWidget* form) override;
    QPointer<QTableView> grdFields;
    QPointer<QPushButton> btnSelectAll;
    QPointer<QPushButton> btnSelectNone;
    QPointer<QCheckBox> cbMapColumns; // optional
};

// The cells of the columns map; the table field is kept as the index of the chosen entry (-1: none).
class FieldMapModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        bool Include = true;
        QString File;
        int Field = -1;
        QString Format;
        QString NullIf;
        bool Flag = false;
    };
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Reset(int count);
    Row& At(int row) { return rows_[size_t(row)]; }
    const Row& At(int row) const { return rows_[size_t(row)]; }
    void Changed(int row, int column);
    void ChangedAll();
    QStringList Fields;
    QStringList Formats;

signals:
    // The user chose a table field in the row.
    void fieldChosen(int row);

private:
    std::vector<Row> rows_;
};

// The columns map grid: one row per source column with the include tick, the source name, the
// table field, the date/number format and the NULLIF text.
class FieldMapView : public DataConvertView {
    Q_OBJECT
public:
    enum Column { ColInclude, ColFileData, ColFieldName, ColDataFormat, ColNullIf, ColumnCount };
    static constexpr int kWidths[ColumnCount] = {44, 79, 85, 108, 52};

    explicit FieldMapView(FieldMapUIPackage& package);
    ~FieldMapView() override;

    bool Check() override;

    virtual void FormatsChanged() {}
    // Widens the columns to their captions and texts, the given widths at least, within the grid.
    void fitColumns();
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual QString GetTableField(int row) const = 0;
    virtual void SetTableField(int row, const QString& name) = 0;
    virtual bool GetItemFlag(int row) const { return false; }
    virtual void SetItemFlag(int row, bool flag) {}

    int RowCount() const;
    // Rows are rebuilt empty: include ticked, no field, no format, NULLIF empty.
    void SetRowCount(int count);
    bool Include(int row) const;
    void SetInclude(int row, bool on);
    QString FileColumn(int row) const;
    void SetFileColumn(int row, const QString& text);
    QString Format(int row) const;
    void SetFormat(int row, const QString& text);
    QString NullIf(int row) const;
    void SetNullIf(int row, const QString& text);
    void SelectRow(int row);
    int SelectedRow() const;
    void SetAllIncluded(bool on);
    // The format column's choices; none hides the column and widens the two name columns.
    void SetFormatChoices(const QStringList& choices);
    bool MapColumnsChecked() const;
    void SetMapColumns(bool on);
    FieldMapUIPackage& Package() const { return p_; }

    // The flag that lets a ticked row go without a field (never set in this program).
    bool AllowEmptyField = false;

    FieldMapModel& Model() const { return *model_; }

protected:
    FieldMapUIPackage& p_;
    FieldMapModel* model_;
};

// The table field column lists the target table's fields.
class TableFieldMapView final : public FieldMapView {
    Q_OBJECT
public:
    explicit TableFieldMapView(FieldMapUIPackage& package);

    QString GetTableField(int row) const override;
    void SetTableField(int row, const QString& name) override;
    void SetFieldChoices(const QStringList& names);
    const QStringList& FieldChoices() const { return model_->Fields; }

    // A row's table field was chosen by the user.
    std::function<void(int row, const QString& field)> OnFieldChosen;
};

class FieldMapController : public DataConvertController {
public:
    virtual QString MatchFormat(const QString& field, int row) const = 0;
    virtual void FillRows() = 0;
    virtual void FillFieldChoices() = 0;
    virtual void SetDestOptions(DestOptions* dest) { dest_ = dest; }
    void SetSourceAndDestOptions(SourceOptions* source, DestOptions* dest) override {
        source_ = source;
        SetDestOptions(dest);
    }
    void SaveToOptions() override;
    void LoadFromOptions() override;
    FieldMapView* MapView() const { return static_cast<FieldMapView*>(View()); }

protected:
    SourceOptions* source_ = nullptr;
    DestOptions* dest_ = nullptr;
};

class TableFieldMapController final : public FieldMapController {
    LORVANE_RTTI_CLASS(TTableFieldMapController)
public:
    TableFieldMapController();
    ~TableFieldMapController() override;

    void CreateView() override;
    void SetDestOptions(DestOptions* dest) override;
    void SourceChanged() override;
    void DestChanged() override;
    bool CheckOptions() override;
    QString MatchFormat(const QString& field, int row) const override;
    void FillRows() override;
    void FillFieldChoices() override;
    void AutoMap();
    // Whether the field keeps a date format (a date or time field of the table).
    bool MatchFormatTakes(const QString& field) const;

    TableFieldMapView* TableView() const { return static_cast<TableFieldMapView*>(View()); }
    // The target table's fields as the catalogue last gave them.
    const QStringList& TableFields() const { return table_.TableFieldNames; }

private:
    void readTable();
    TableDestOptions* tableDest_ = nullptr;
    TableDateFormatMatcher matcher() const;
    DBTableStruct table_;
};

} // namespace lorvane
