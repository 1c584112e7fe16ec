#include "ui/tasks/trigger_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace lorvane {

namespace {

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi, int value, const QString& accessible) {
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(lo, hi);
    s->setValue(value);
    s->setAccessibleName(accessible);
    return s;
}

QWidget* page(QStackedWidget* stack, const char* name, QVBoxLayout*& layout) {
    auto* w = named(new QWidget(stack), name);
    layout = new QVBoxLayout(w);
    layout->addWidget(new QLabel(QStringLiteral("Select the time and day you want this task to start."), w));
    stack->addWidget(w);
    return w;
}

// A labelled picker on a row of its own.
template <class Picker> Picker* pickerRow(QWidget* parent, QVBoxLayout* layout, const char* name, const QString& caption,
                                         const QString& format) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption, parent);
    auto* picker = named(new Picker(parent), name);
    picker->setDisplayFormat(format);
    label->setBuddy(picker);
    row->addWidget(label);
    row->addWidget(picker);
    row->addStretch();
    layout->addLayout(row);
    return picker;
}

QTimeEdit* timeRow(QWidget* parent, QVBoxLayout* layout, const char* name) {
    return pickerRow<QTimeEdit>(parent, layout, name, QStringLiteral("Start &time:"), QStringLiteral("HH:mm"));
}

QDateEdit* dateRow(QWidget* parent, QVBoxLayout* layout, const char* name) {
    auto* d = pickerRow<QDateEdit>(parent, layout, name, QStringLiteral("Start &date:"), QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

} // namespace

TriggerPanel::TriggerPanel(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("pgcTrigger"));
    QVBoxLayout* l;

    QWidget* once = page(this, "tsOnce", l);
    dtpOnceTime = timeRow(once, l, "dtpOnceTime");
    dtpOnceDate = dateRow(once, l, "dtpOnceDate");
    l->addStretch();

    QWidget* daily = page(this, "tsDaily", l);
    dtpDailyDate = dateRow(daily, l, "dtpDailyDate");
    dtpDailyTime = timeRow(daily, l, "dtpDailyTime");
    rbEveryDay = named(new QRadioButton(QStringLiteral("Every d&ay"), daily), "rbEveryDay");
    rbEveryDay->setChecked(true);
    ckbRepeat = named(new QCheckBox(QStringLiteral("Repeat task every "), daily), "ckbRepeat");
    seRepeat = spin(daily, "seRepeat", 1, 60, 5, QStringLiteral("Repeat interval"));
    cbRepeatUnit = named(new QComboBox(daily), "cbRepeatUnit");
    cbRepeatUnit->addItems({QStringLiteral("minute(s)"), QStringLiteral("hour(s)")});
    cbRepeatUnit->setAccessibleName(QStringLiteral("Repeat unit"));
    rbEveryNDays = named(new QRadioButton(QStringLiteral("&Every"), daily), "rbEveryNDays");
    seEveryNDays = spin(daily, "seEveryNDays", 2, 7, 2, QStringLiteral("Every days"));
    l->addWidget(rbEveryDay);
    auto* repeat = new QHBoxLayout;
    repeat->addSpacing(20);
    repeat->addWidget(ckbRepeat);
    repeat->addWidget(seRepeat);
    repeat->addWidget(cbRepeatUnit);
    repeat->addStretch();
    l->addLayout(repeat);
    auto* every = new QHBoxLayout;
    every->addWidget(rbEveryNDays);
    every->addWidget(seEveryNDays);
    every->addWidget(new QLabel(QStringLiteral("days"), daily));
    every->addStretch();
    l->addLayout(every);
    l->addStretch();

    QWidget* weekly = page(this, "tsWeekly", l);
    dtpWeeklyTime = timeRow(weekly, l, "dtpWeeklyTime");
    auto* weeks = new QHBoxLayout;
    weeks->addWidget(new QLabel(QStringLiteral("Every"), weekly));
    seWeeks = spin(weekly, "seWeeks", 1, 52, 1, QStringLiteral("Every weeks"));
    weeks->addWidget(seWeeks);
    weeks->addWidget(new QLabel(QStringLiteral("weeks"), weekly));
    weeks->addStretch();
    l->addLayout(weeks);
    auto* days = new QGridLayout;
    for (int i = 0; i < 7; ++i) {
        ckbWeekDays[i] = new QCheckBox(QString::fromLatin1(kDays[i]), weekly);
        ckbWeekDays[i]->setObjectName(QStringLiteral("ckbWeekDay%1").arg(i));
        days->addWidget(ckbWeekDays[i], i / 4, i % 4);
    }
    l->addLayout(days);
    l->addStretch();

    QWidget* monthly = page(this, "tsMonthly", l);
    dtpMonthlyTime = timeRow(monthly, l, "dtpMonthlyTime");
    auto* dayRow = new QHBoxLayout;
    rbMonthDay = named(new QRadioButton(QStringLiteral("&Day"), monthly), "rbMonthDay");
    rbMonthDay->setChecked(true);
    seMonthDay = spin(monthly, "seMonthDay", 1, 31, 1, QStringLiteral("Day of the month"));
    dayRow->addWidget(rbMonthDay);
    dayRow->addWidget(seMonthDay);
    dayRow->addStretch();
    l->addLayout(dayRow);
    auto* theRow = new QHBoxLayout;
    rbMonthThe = named(new QRadioButton(QStringLiteral("T&he"), monthly), "rbMonthThe");
    cbWhichWeek = named(new QComboBox(monthly), "cbWhichWeek");
    cbWhichWeek->addItems({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third"),
                           QStringLiteral("Forth"), QStringLiteral("Last")});
    cbWhichWeek->setAccessibleName(QStringLiteral("Which week"));
    cbWeekDay = named(new QComboBox(monthly), "cbWeekDay");
    for (const char* d : kDays)
        cbWeekDay->addItem(QString::fromLatin1(d));
    cbWeekDay->setAccessibleName(QStringLiteral("Week day"));
    theRow->addWidget(rbMonthThe);
    theRow->addWidget(cbWhichWeek);
    theRow->addWidget(cbWeekDay);
    theRow->addStretch();
    l->addLayout(theRow);
    l->addWidget(new QLabel(QStringLiteral("of the month(s):"), monthly));
    auto* months = new QGridLayout;
    for (int i = 0; i < 12; ++i) {
        ckbMonths[i] = new QCheckBox(QString::fromLatin1(kMonths[i]), monthly);
        ckbMonths[i]->setObjectName(QStringLiteral("ckbMonth%1").arg(i));
        ckbMonths[i]->setChecked(true);
        months->addWidget(ckbMonths[i], i / 4, i % 4);
    }
    l->addLayout(months);
    l->addStretch();
}

void TriggerPanel::SetNow(const QDateTime& now) {
    for (QTimeEdit* t : {dtpOnceTime, dtpDailyTime, dtpWeeklyTime, dtpMonthlyTime})
        t->setTime(now.time());
    for (QDateEdit* d : {dtpOnceDate, dtpDailyDate})
        d->setDate(now.date());
}

void TriggerPanel::ShowType(int type) { setCurrentIndex(qBound(0, type, 4) == 4 ? 3 : qBound(0, type, 3)); }

bool TriggerPanel::MonthlyByWeekDay() const { return rbMonthThe->isChecked(); }

void TriggerPanel::Load(const TaskTrigger& t) {
    ShowType(t.Type);
    switch (t.Type) {
    case ttOnce:
        dtpOnceTime->setTime(t.StartTime);
        dtpOnceDate->setDate(t.BeginDate);
        break;
    case ttDaily: {
        dtpDailyTime->setTime(t.StartTime);
        dtpDailyDate->setDate(t.BeginDate);
        (t.DaysInterval > 1 ? rbEveryNDays : rbEveryDay)->setChecked(true);
        seEveryNDays->setValue(qMax(2, t.DaysInterval));
        const bool repeats = t.IntervalMinutes > 0 && t.IntervalMinutes < 1440;
        ckbRepeat->setChecked(repeats);
        if (repeats) {
            const bool hours = t.IntervalMinutes % 60 == 0;
            cbRepeatUnit->setCurrentIndex(hours ? 1 : 0);
            seRepeat->setValue(hours ? t.IntervalMinutes / 60 : t.IntervalMinutes);
        }
        break;
    }
    case ttWeekly:
        dtpWeeklyTime->setTime(t.StartTime);
        seWeeks->setValue(t.WeeksInterval);
        for (int i = 0; i < 7; ++i)
            ckbWeekDays[i]->setChecked(t.WeekDays & (1 << i));
        break;
    case ttMonthlyDate:
    case ttMonthlyDow:
        dtpMonthlyTime->setTime(t.StartTime);
        (t.Type == ttMonthlyDow ? rbMonthThe : rbMonthDay)->setChecked(true);
        for (int d = 0; d < 31; ++d)
            if (t.MonthDays & (1 << d)) {
                seMonthDay->setValue(d + 1);
                break;
            }
        cbWhichWeek->setCurrentIndex(qBound(1, t.WhichWeek, 5) - 1);
        for (int i = 0; i < 7; ++i)
            if (t.WeekDays & (1 << i)) {
                cbWeekDay->setCurrentIndex(i);
                break;
            }
        for (int i = 0; i < 12; ++i)
            ckbMonths[i]->setChecked(t.Months & (1 << i));
        break;
    }
}

void TriggerPanel::Store(TaskTrigger& t, const QDate& today) const {
    auto minutes = [](QTime time) { return QTime(time.hour(), time.minute()); };
    switch (t.Type) {
    case ttOnce:
        t.StartTime = minutes(dtpOnceTime->time());
        t.BeginDate = dtpOnceDate->date();
        break;
    case ttDaily:
        t.StartTime = minutes(dtpDailyTime->time());
        t.BeginDate = dtpDailyDate->date();
        if (rbEveryDay->isChecked()) {
            t.DaysInterval = 1;
            if (ckbRepeat->isChecked()) {
                t.IntervalMinutes = seRepeat->value() * (cbRepeatUnit->currentIndex() == 1 ? 60 : 1);
                t.DurationMinutes = 1440;
            } else {
                t.IntervalMinutes = t.DurationMinutes = 1440;
            }
        } else {
            t.DaysInterval = seEveryNDays->value();
            t.IntervalMinutes = t.DurationMinutes = 1440;
        }
        break;
    case ttWeekly:
        t.StartTime = minutes(dtpWeeklyTime->time());
        t.BeginDate = today;
        t.WeeksInterval = seWeeks->value();
        t.WeekDays = 0;
        for (int i = 0; i < 7; ++i)
            if (ckbWeekDays[i]->isChecked())
                t.WeekDays |= 1 << i;
        break;
    case ttMonthlyDate:
    case ttMonthlyDow:
        t.StartTime = minutes(dtpMonthlyTime->time());
        t.BeginDate = today;
        if (t.Type == ttMonthlyDate) {
            t.MonthDays = 1 << (seMonthDay->value() - 1);
        } else {
            t.WhichWeek = cbWhichWeek->currentIndex() + 1;
            t.WeekDays = 1 << cbWeekDay->currentIndex();
        }
        t.Months = 0;
        for (int i = 0; i < 12; ++i)
            if (ckbMonths[i]->isChecked())
                t.Months |= 1 << i;
        break;
    }
}

} // namespace lorvane
