/*
 * A non-interactive side list of wizard steps. SetSteps fills the items and stores each optional
 * comment under a custom role. SetCurrent rewrites every caption with either the marker prefix or
 * an indent, and bolds the current one. The delegate draws two lines for items that have a
 * comment. steps_ keeps the texts without prefixes, so SetCurrent can be called any number of
 * times without stacking prefixes, while the item texts always carry one.
 */
#include "ui/widgets/step_list.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace lorvane {

namespace {

// The role that holds the grey comment line, one past UserRole.
constexpr int kCommentRole = Qt::UserRole + 1;

// Each step as its caption (bold when current) with its comment in grey underneath.
class StepDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString comment = index.data(kCommentRole).toString();
        // An item without a comment is drawn as an ordinary single line.
        if (comment.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        // Insets the item by 4 px left and right and 2 px top and bottom.
        const QRect r = option.rect.adjusted(4, 2, -4, -2);
        // The caption font comes from the item's FontRole, set in SetCurrent, so the current step
        // is still drawn bold here.
        QFont captionFont = index.data(Qt::FontRole).value<QFont>();
        painter->setFont(captionFont);
        painter->setPen(option.palette.color(QPalette::Text));
        const QFontMetrics cm(captionFont);
        painter->drawText(QRect(r.left(), r.top(), r.width(), cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          cm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, r.width()));
        QFont commentFont = option.font;
        commentFont.setBold(false);
        commentFont.setPointSizeF(commentFont.pointSizeF() * 0.9);
        painter->setFont(commentFont);
        painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
        const QFontMetrics fm(commentFont);
        // The comment is indented by the width of the marker prefix in the caption font, so it
        // starts under the caption's text rather than under the marker.
        const int indent = cm.horizontalAdvance(QStringLiteral("\u25B6 "));
        painter->drawText(QRect(r.left() + indent, r.top() + cm.height(), r.width() - indent, fm.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(comment, Qt::ElideRight, r.width() - indent));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(kCommentRole).toString().isEmpty())
            return QStyledItemDelegate::sizeHint(option, index);
        // Two lines plus 10 px; for example, a font height of 16 px gives a 42 px row.
        return {option.rect.width(), option.fontMetrics.height() * 2 + 10};
    }
};

} // namespace

StepList::StepList(QWidget* parent) : QListWidget(parent) {
    // No selection and no focus, so clicks and Tab cannot move the list; only SetCurrent changes
    // what it shows.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new StepDelegate(this));
}

void StepList::SetSteps(const QStringList& steps) { SetSteps(steps, {}); }

void StepList::SetSteps(const QStringList& steps, const QStringList& comments) {
    steps_ = steps;
    comments_ = comments;
    clear();
    addItems(steps);
    // comments.value(i) gives an empty string past the end of comments, so steps without a comment
    // become single-line items.
    for (int i = 0; i < count(); ++i)
        item(i)->setData(kCommentRole, comments.value(i));
    current_ = -1;
    // Passing -1 strips the marker and bold from every new item.
    SetCurrent(-1);
}

void StepList::SetCurrent(int index) {
    current_ = index;
    // Bounded by both counts; an index of -1 or one out of range leaves no step marked.
    for (int i = 0; i < count() && i < steps_.size(); ++i) {
        QListWidgetItem* it = item(i);
        QFont f = font();
        f.setBold(i == index);
        it->setFont(f);
        // Steps that are not current get a four-space indent in place of the marker prefix.
        it->setText((i == index ? QStringLiteral("\u25B6 ") : QStringLiteral("    ")) + steps_[i]);
    }
}

} // namespace lorvane
