/*
 * Finds the link in a label's rich text by laying that text out again in a QTextDocument set up
 * like the label. first_link() takes the link's text, target and character range from the
 * document, and linkArea() turns the range into the rectangles that paintEvent() rings. Each query
 * builds a new document from the label's current text, font and size, so there is no cached state
 * to keep in step. Keys and assistive technology both end in activateLink(), which emits QLabel's
 * own linkActivated().
 */
#include "fwup/ui/link_label.h"

#include "fwup/ui/accessible_controls.h"
#include "fwup/ui/label_button.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <optional>

namespace fwup {

namespace {

constexpr qreal RING_WIDTH = 2;
// Room between the link's text and its ring.
constexpr qreal RING_GAP = 2;
constexpr qreal RING_RADIUS = 2;

struct Link {
    QString text;
    QString target;
    // Positions count from the start of the document and `end` is one past the last character.
    int start;
    int end;
};

// The first link of a document, as one run of its characters.
std::optional<Link> first_link(QTextDocument const& document)
{
    std::optional<Link> link;
    for (auto block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            auto const part = fragment.fragment();
            auto const format = part.charFormat();
            if (!format.isAnchor())
                continue;
            auto const target = format.anchorHref();
            if (!link) {
                // Formatting inside a link splits it into fragments, which are joined while the
                // target is the same and the positions touch: "see " at 0 to 4 and a bold "this"
                // at 4 to 8 become one link from 0 to 8. A gap or another target ends the search.
                link = Link{part.text(), target, part.position(), part.position() + part.length()};
            } else if (target == link->target && part.position() == link->end) {
                link->text += part.text();
                link->end += part.length();
            } else {
                return link;
            }
        }
    return link;
}

// Laid out as the label lays out its own text: its font, its alignment and wrap, no document margin, the
// width of its contents.
class LinkLabelDocument : public QTextDocument {
public:
    explicit LinkLabelDocument(QLabel const& label)
    {
        setDefaultFont(label.font());
        setDocumentMargin(0);
        QTextOption option = defaultTextOption();
        option.setAlignment(label.alignment());
        option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
        setDefaultTextOption(option);
        setHtml(label.text());
        // The label's margin lies inside its contents on both sides: 200 pixels of contents with a
        // margin of 5 leave 190 for the text.
        setTextWidth(label.contentsRect().width() - 2 * label.margin());
    }
};

} // namespace

LinkLabel::LinkLabel(QWidget* parent)
    : QLabel(parent)
{
    install_accessible_controls();
    setFocusPolicy(Qt::StrongFocus);
    // The link's area is found where the label lays out its text, which an indent would move.
    setIndent(0);
}

QString LinkLabel::linkText() const
{
    // The document lasts only for this statement; the link keeps its own strings, so it can
    // outlive it.
    auto const link = first_link(LinkLabelDocument(*this));
    return link ? link->text : QString();
}

QString LinkLabel::linkTarget() const
{
    auto const link = first_link(LinkLabelDocument(*this));
    return link ? link->target : QString();
}

QList<QRectF> LinkLabel::linkArea() const
{
    LinkLabelDocument const document(*this);
    auto const link = first_link(document);
    if (!link)
        return {};
    int const inset = margin();
    QPointF origin = contentsRect().topLeft() + QPointF(inset, inset);
    // Height left over beside the text: contents of 60 with a margin of 5 and text of 30 leave 20,
    // so centred text moves down 10 and bottom-aligned text 20. Text taller than the label gives a
    // negative value, which is held at 0.
    auto const room = contentsRect().height() - 2 * inset - document.size().height();
    if (alignment() & Qt::AlignVCenter)
        origin.ry() += std::max<qreal>(room / 2, 0);
    else if (alignment() & Qt::AlignBottom)
        origin.ry() += std::max<qreal>(room, 0);

    QList<QRectF> area;
    for (auto block = document.findBlock(link->start); block.isValid() && block.position() < link->end;
         block = block.next()) {
        auto const* layout = block.layout();
        auto const blockOrigin = origin + document.documentLayout()->blockBoundingRect(block).topLeft();
        for (int index = 0; index < layout->lineCount(); ++index) {
            auto const line = layout->lineAt(index);
            int const from = std::max(link->start - block.position(), line.textStart());
            int const to = std::min(link->end - block.position(), line.textStart() + line.textLength());
            if (from >= to)
                continue;
            // In right-to-left text the end lies left of the start, hence the min and max below.
            qreal const a = line.cursorToX(from);
            qreal const b = line.cursorToX(to);
            area << QRectF(QPointF(std::min(a, b), line.y()),
                           QPointF(std::max(a, b), line.y() + line.height()))
                        .translated(blockOrigin);
        }
    }
    return area;
}

void LinkLabel::activateLink()
{
    auto const target = linkTarget();
    if (!target.isEmpty())
        emit linkActivated(target);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (!press_on_key(*event, [this] { activateLink(); }))
        QLabel::keyPressEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The paragraph's own colour, which is that of every other focus ring.
    painter.setPen(QPen(palette().color(foregroundRole()), RING_WIDTH));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so 2 + 2 / 2 = 3 pixels sideways keep its inner edge 2
    // from the text. The intersection below pulls the outline in by half the pen's width, so that
    // the label's edge does not cut the ring.
    qreal const outset = RING_GAP + RING_WIDTH / 2;
    for (auto const& line : linkArea())
        painter.drawRoundedRect(line.adjusted(-outset, -RING_WIDTH / 2, outset, RING_WIDTH / 2)
                                    .intersected(QRectF(rect()).adjusted(RING_WIDTH / 2, RING_WIDTH / 2,
                                                                         -RING_WIDTH / 2, -RING_WIDTH / 2)),
                                RING_RADIUS, RING_RADIUS);
}

} // namespace fwup
