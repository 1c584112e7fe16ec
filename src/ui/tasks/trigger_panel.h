#pragma once

#include "platform/crontab.h"

#include <QStackedWidget>
#include <QVariantList>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace lorvane {

// The schedule of one trigger, one panel per kind (both monthly kinds share one), as the task
// wizard and the properties dialog show it.
class TriggerPanel final : public QStackedWidget {
    Q_OBJECT
public:
    explicit TriggerPanel(QWidget* parent = nullptr);

    // Every picker to this time.
    void SetNow(const QDateTime& now);
    // Brings the panel of the kind forward (the wizard's type numbers: 0 once ... 4 monthly by week day).
    void ShowType(int type);
    // "Monthly" with "T&he" chosen is the monthly-by-weekday kind.
    bool MonthlyByWeekDay() const;
    // Fills the current panel from a trigger, and a trigger from the current panel. A panel left
    // as Load filled it gives back the loaded trigger unchanged, also where the panel cannot show
    // all of it (several days of the month, an end date).
    void Load(const TaskTrigger& trigger);
    void Store(TaskTrigger& trigger, const QDate& today) const;

    QTimeEdit *dtpOnceTime, *dtpDailyTime, *dtpWeeklyTime, *dtpMonthlyTime;
    QDateEdit *dtpOnceDate, *dtpDailyDate;
    QRadioButton *rbEveryDay, *rbEveryNDays, *rbMonthDay, *rbMonthThe;
    QCheckBox* ckbRepeat;
    QSpinBox *seRepeat, *seEveryNDays, *seWeeks, *seMonthDay;
    QComboBox *cbRepeatUnit, *cbWhichWeek, *cbWeekDay;
    QCheckBox* ckbWeekDays[7];
    QCheckBox* ckbMonths[12];

private:
    void buildOnce();
    // What the current panel shows, for telling whether it was changed.
    QVariantList state() const;

    void buildDaily();
    void buildWeekly();
    void buildMonthly();

    std::optional<TaskTrigger> loaded_;
    QVariantList loadedState_;
};

} // namespace lorvane
