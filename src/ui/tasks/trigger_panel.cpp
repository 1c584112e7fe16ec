/*
 * Builds the four stacked schedule pages (once, daily, weekly, and one page for both monthly
 * kinds) and moves a TaskTrigger into and out of them. Load brings forward the page for the
 * trigger's type and fills its controls. It then keeps a copy of the trigger and a snapshot of
 * that page's control values. Store takes a fresh snapshot: if it matches, it hands back the kept
 * trigger whole; otherwise it writes the fields of the kind named by the trigger's own Type from
 * the controls. The caller therefore sets Type before Store, and a SetNow after Load counts as a
 * change.
 */
#include "ui/tasks/trigger_panel.h"

#include "ui/widgets/buddy_label.h"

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

// Sunday comes first: index i here is bit i of WeekDays and index i of cbWeekDay, as Load and
// Store use them. The months likewise map January to bit 0 of Months.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// The range is set before the value, so a start value outside lo..hi is clamped into it.
QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi, int value, const QString& accessible) {
    auto* s = Named(new QSpinBox(parent), name);
    s->setRange(lo, hi);
    s->setValue(value);
    s->setAccessibleName(accessible);
    return s;
}

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, const QString& accessible) {
    auto* c = Named(new QComboBox(parent), name);
    c->addItems(items);
    c->setAccessibleName(accessible);
    return c;
}

// Keeps only the lowest set bit: 0b0110100 gives 0b100, and zero gives zero. Store compares this
// with the one day a page shows.
int lowestBit(int bits) { return bits & -bits; }

// A stored value outside the range the wizard offers is shown as it is, not cut to the range.
void setKeeping(QSpinBox* box, int value) {
    // For example, seRepeat offers 1..60; loading 90 widens its range to 1..90 rather than
    // clamping the value to 60.
    box->setRange(qMin(box->minimum(), value), qMax(box->maximum(), value));
    box->setValue(value);
}

QStringList texts(const char* const* names, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::fromLatin1(names[i]);
    return list;
}

// The page of one kind, with its heading; the builder adds its rows to the layout.
QVBoxLayout* page(QStackedWidget* stack, const char* name, QWidget*& widget) {
    widget = Named(new QWidget(stack), name);
    auto* layout = new QVBoxLayout(widget);
    layout->addWidget(new QLabel(QStringLiteral("Select the time and day you want this task to start."), widget));
    stack->addWidget(widget);
    return layout;
}

// The widgets side by side on a row of their own, after an indent.
void row(QVBoxLayout* layout, std::initializer_list<QWidget*> widgets, int indent = 0) {
    auto* r = new QHBoxLayout;
    if (indent > 0)
        r->addSpacing(indent);
    for (QWidget* w : widgets)
        r->addWidget(w);
    // The trailing stretch keeps the row's widgets packed at the left.
    r->addStretch();
    layout->addLayout(r);
}

// A labelled picker on a row of its own.
template <class Picker>
Picker* pickerRow(QWidget* parent, QVBoxLayout* layout, const char* name, const QString& caption,
                  const QString& format) {
    auto* label = new QLabel(caption, parent);
    auto* picker = Named(new Picker(parent), name);
    picker->setDisplayFormat(format);
    // The buddy lets the caption's & mnemonic move the focus to the picker.
    label->setBuddy(picker);
    row(layout, {label, picker});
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

// Check boxes four to a row, named prefix + index.
template <int N> void checkGrid(QWidget* parent, QVBoxLayout* layout, const char* const (&captions)[N],
                                const char* prefix, QCheckBox* (&boxes)[N], bool checked) {
    auto* grid = new QGridLayout;
    for (int i = 0; i < N; ++i) {
        boxes[i] = new QCheckBox(QString::fromLatin1(captions[i]), parent);
        boxes[i]->setObjectName(QString::fromLatin1(prefix) + QString::number(i));
        boxes[i]->setChecked(checked);
        // Four columns: the seven days take two rows (4 + 3) and the twelve months take three.
        // Names count from 0, so "ckbWeekDay0" is Sunday.
        grid->addWidget(boxes[i], i / 4, i % 4);
    }
    layout->addLayout(grid);
}

} // namespace

TriggerPanel::TriggerPanel(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("pgcTrigger"));
    // Pages are added in build order, so this call order fixes the stack indices that ShowType and
    // state() rely on: 0 once, 1 daily, 2 weekly, 3 monthly.
    buildOnce();
    buildDaily();
    buildWeekly();
    buildMonthly();
}

void TriggerPanel::buildOnce() {
    QWidget* once;
    QVBoxLayout* l = page(this, "tsOnce", once);
    dtpOnceTime = timeRow(once, l, "dtpOnceTime");
    dtpOnceDate = dateRow(once, l, "dtpOnceDate");
    l->addStretch();
}

void TriggerPanel::buildDaily() {
    QWidget* daily;
    QVBoxLayout* l = page(this, "tsDaily", daily);
    dtpDailyDate = dateRow(daily, l, "dtpDailyDate");
    dtpDailyTime = timeRow(daily, l, "dtpDailyTime");
    rbEveryDay = Named(new QRadioButton(QStringLiteral("Every d&ay"), daily), "rbEveryDay");
    // Both daily radio buttons have the page as parent, so Qt makes them exclusive; checking one
    // in Load clears the other.
    rbEveryDay->setChecked(true);
    ckbRepeat = Named(new QCheckBox(QStringLiteral("Repeat task every "), daily), "ckbRepeat");
    // Within one unit, 1..60 is offered. Load may widen this through setKeeping, and the unit
    // combo's change handler narrows it back.
    seRepeat = spin(daily, "seRepeat", 1, 60, 5, QStringLiteral("Repeat interval"));
    cbRepeatUnit = combo(daily, "cbRepeatUnit", {QStringLiteral("minute(s)"), QStringLiteral("hour(s)")},
                         QStringLiteral("Repeat unit"));
    // A stored interval beyond the usual range is kept only in its own unit.
    connect(cbRepeatUnit, &QComboBox::currentIndexChanged, seRepeat, [this] { seRepeat->setRange(1, 60); });
    rbEveryNDays = Named(new QRadioButton(QStringLiteral("&Every"), daily), "rbEveryNDays");
    seEveryNDays = spin(daily, "seEveryNDays", 2, 7, 2, QStringLiteral("Every days"));
    l->addWidget(rbEveryDay);
    row(l, {ckbRepeat, seRepeat, cbRepeatUnit}, 20);
    row(l, {rbEveryNDays, seEveryNDays, new QLabel(QStringLiteral("days"), daily)});
    l->addStretch();
}

void TriggerPanel::buildWeekly() {
    QWidget* weekly;
    QVBoxLayout* l = page(this, "tsWeekly", weekly);
    dtpWeeklyTime = timeRow(weekly, l, "dtpWeeklyTime");
    auto* every = new QLabel(QStringLiteral("Every"), weekly);
    seWeeks = spin(weekly, "seWeeks", 1, 52, 1, QStringLiteral("Every weeks"));
    row(l, {every, seWeeks, new QLabel(QStringLiteral("weeks"), weekly)});
    // Week days start unchecked; the months in buildMonthly start all checked.
    checkGrid(weekly, l, kDays, "ckbWeekDay", ckbWeekDays, false);
    l->addStretch();
}

void TriggerPanel::buildMonthly() {
    QWidget* monthly;
    QVBoxLayout* l = page(this, "tsMonthly", monthly);
    dtpMonthlyTime = timeRow(monthly, l, "dtpMonthlyTime");
    rbMonthDay = Named(new QRadioButton(QStringLiteral("&Day"), monthly), "rbMonthDay");
    rbMonthDay->setChecked(true);
    seMonthDay = spin(monthly, "seMonthDay", 1, 31, 1, QStringLiteral("Day of the month"));
    row(l, {rbMonthDay, seMonthDay});
    rbMonthThe = Named(new QRadioButton(QStringLiteral("T&he"), monthly), "rbMonthThe");
    cbWhichWeek = combo(monthly, "cbWhichWeek",
                        {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third"),
                         QStringLiteral("Forth"), QStringLiteral("Last")},
                        QStringLiteral("Which week"));
    cbWeekDay = combo(monthly, "cbWeekDay", texts(kDays, 7), QStringLiteral("Week day"));
    row(l, {rbMonthThe, cbWhichWeek, cbWeekDay});
    l->addWidget(new QLabel(QStringLiteral("of the month(s):"), monthly));
    checkGrid(monthly, l, kMonths, "ckbMonth", ckbMonths, true);
    l->addStretch();
}

void TriggerPanel::SetNow(const QDateTime& now) {
    // Only the once and daily pages have date pickers; weekly and monthly triggers get today's
    // date in Store.
    for (QTimeEdit* t : {dtpOnceTime, dtpDailyTime, dtpWeeklyTime, dtpMonthlyTime})
        t->setTime(now.time());
    for (QDateEdit* d : {dtpOnceDate, dtpDailyDate})
        d->setDate(now.date());
}

// Types 3 and 4 (the two monthly kinds) share page 3. Values are clamped first, so 7 gives page 3
// and -1 gives page 0.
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
        setKeeping(seEveryNDays, qMax(2, t.DaysInterval));
        // Once a day is stored as an interval of 1440 minutes; any other is a repetition, also
        // one longer than a day.
        const bool repeats = t.IntervalMinutes > 0 && t.IntervalMinutes != 1440;
        ckbRepeat->setChecked(repeats);
        if (repeats) {
            // Whole hours show in hours: 120 shows as 2 hour(s), 2880 as 48 hour(s), while 90
            // stays 90 minute(s).
            const bool hours = t.IntervalMinutes % 60 == 0;
            // The unit is set before the value because a unit change fires the handler that
            // narrows seRepeat to 1..60. In the other order, a just-widened value such as 90 would
            // be clamped back to 60.
            cbRepeatUnit->setCurrentIndex(hours ? 1 : 0);
            setKeeping(seRepeat, hours ? t.IntervalMinutes / 60 : t.IntervalMinutes);
        }
        break;
    }
    case ttWeekly:
        dtpWeeklyTime->setTime(t.StartTime);
        setKeeping(seWeeks, t.WeeksInterval);
        for (int i = 0; i < 7; ++i)
            ckbWeekDays[i]->setChecked(t.WeekDays & (1 << i));
        break;
    case ttMonthlyDate:
    case ttMonthlyDow:
        dtpMonthlyTime->setTime(t.StartTime);
        (t.Type == ttMonthlyDow ? rbMonthThe : rbMonthDay)->setChecked(true);
        // Only the lowest stored day is shown: MonthDays with bits 0 and 14 (days 1 and 15) shows
        // 1. With no day set, the box keeps its value.
        for (int d = 0; d < 31; ++d)
            if (t.MonthDays & (1 << d)) {
                seMonthDay->setValue(d + 1);
                break;
            }
        // WhichWeek 1..5 selects First..Last; values outside are clamped, so 0 shows First.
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
    // The snapshot is taken only after every control is filled, so a page left untouched compares
    // equal in Store.
    loaded_ = t;
    loadedState_ = state();
}

QVariantList TriggerPanel::state() const {
    // The page index comes first, so showing another page always counts as a change.
    QVariantList values{currentIndex()};
    // Values are collected in findChildren order, which stays the same while the page's children
    // do, so two snapshots line up element by element.
    for (const QWidget* w : currentWidget()->findChildren<QWidget*>()) {
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            values << b->isChecked();
        else if (auto* s = qobject_cast<const QSpinBox*>(w))
            values << s->value();
        else if (auto* c = qobject_cast<const QComboBox*>(w))
            values << c->currentIndex();
        else if (auto* d = qobject_cast<const QDateTimeEdit*>(w))
            values << d->dateTime();
    }
    return values;
}

void TriggerPanel::Store(TaskTrigger& t, const QDate& today) const {
    // An unchanged page returns the stored trigger whole, including its Type, the fields the page
    // cannot show, and the seconds the pickers would drop.
    if (loaded_ && state() == loadedState_) {
        t = *loaded_;
        return;
    }
    // Drops seconds and milliseconds: 09:30:45 is stored as 09:30.
    auto minutes = [](QTime time) { return QTime(time.hour(), time.minute()); };
    // Switches on the Type the caller put in t, not on the page that is shown.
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
                // For example, 2 hour(s) gives 120 minutes repeated across a 1440-minute day. The
                // 1440/1440 form below is what Load reads back as no repetition.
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
        // Weekly and monthly triggers start today, since their pages have no date picker.
        t.BeginDate = today;
        t.WeeksInterval = seWeeks->value();
        // Rebuilt from the boxes: Monday and Friday checked gives 0b100010.
        t.WeekDays = 0;
        for (int i = 0; i < 7; ++i)
            if (ckbWeekDays[i]->isChecked())
                t.WeekDays |= 1 << i;
        break;
    case ttMonthlyDate:
    case ttMonthlyDow: {
        // True when the loaded trigger had this same monthly kind, so its stored days can be
        // compared with the one shown.
        const bool sameKind = loaded_ && loaded_->Type == t.Type;
        t.StartTime = minutes(dtpMonthlyTime->time());
        t.BeginDate = today;
        // The panel shows one day; several stored days stay while the shown one is left alone.
        if (t.Type == ttMonthlyDate) {
            // Days 1..31 map to bits 0..30, which fit in an int: day 15 gives 1 << 14.
            const int day = 1 << (seMonthDay->value() - 1);
            // If the shown day is still the lowest stored one, t.MonthDays stays as the caller
            // passed it. So with days 1 and 15 stored and 1 shown, a time change keeps both;
            // changing the shown day to 5 replaces them with bit 4 alone.
            if (!(sameKind && lowestBit(loaded_->MonthDays) == day))
                t.MonthDays = day;
        } else {
            // First..Last become 1..5.
            t.WhichWeek = cbWhichWeek->currentIndex() + 1;
            const int weekDay = 1 << cbWeekDay->currentIndex();
            // The 0x7F mask keeps just the seven day bits before the same comparison.
            if (!(sameKind && lowestBit(loaded_->WeekDays & 0x7F) == weekDay))
                t.WeekDays = weekDay;
        }
        // Bit i is kMonths[i]; all twelve checked gives 0xFFF.
        t.Months = 0;
        for (int i = 0; i < 12; ++i)
            if (ckbMonths[i]->isChecked())
                t.Months |= 1 << i;
        break;
    }
    }
}

} // namespace lorvane
