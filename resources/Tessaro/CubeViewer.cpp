// The statistics viewer's window (choices, table, bar chart) and the text
// form of its tables.
#include "CubeViewer.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace tessaro {

// ---- Text --------------------------------------------------------------------------------------

QString memberText(const QString& member) { return member.isEmpty() ? QStringLiteral("(none)") : member; }

// Gives an empty string when there is no value. A measure whose function is "COUNT" is rounded to
// the nearest whole number, so 41.6 gives "42". Every other function prints fixed two decimals, so
// 3.14159 gives "3.14".
QString valueText(const ado::cube::Measure& measure, const std::optional<double>& value)
{
    if (!value)
        return {};
    if (measure.function == u"COUNT")
        return QString::number(static_cast<qint64>(std::llround(*value)));
    return QString::number(*value, 'f', 2);
}

// Builds the text table for one level of one dimension. The title is "== dimension / level ==".
// The header holds the level name and then each measure name. One line follows per summary member,
// and the cube's Total line comes last. Lines are joined by newline, with a trailing newline. The
// indexes are used unchecked, so they must be valid for definition().
QString levelTable(const ado::cube::Reader& cube, int dimension, int level)
{
    const ado::cube::Definition& def = cube.definition();
    const ado::cube::Dimension& dim = def.dimensions[dimension];
    QStringList lines;
    lines << QStringLiteral("== %1 / %2 ==").arg(dim.name, dim.levels[level].name);
    QStringList header{dim.levels[level].name};
    for (const ado::cube::Measure& m : def.measures)
        header << m.name;
    lines << header.join(u'\t');
    // A summary line with fewer values than there are measures is padded with empty cells, so
    // every row has measures + 1 TAB-separated cells.
    auto line = [&](const QString& first, const std::vector<std::optional<double>>& values) {
        QStringList cells{first};
        for (size_t i = 0; i < def.measures.size(); ++i)
            cells << valueText(def.measures[i], i < values.size() ? values[i] : std::nullopt);
        return cells.join(u'\t');
    };
    for (const ado::cube::SummaryLine& s : cube.summary(dimension, level))
        lines << line(memberText(s.member), s.values);
    // The Total row always comes from cube.total(), so every level's table ends with the same
    // totals.
    lines << line(QStringLiteral("Total"), cube.total().values);
    return lines.join(u'\n') + u'\n';
}

// Puts the header line first, then each non-All level of each dimension, in definition order, with
// a blank line before each table. Any FileError thrown by summary() inside levelTable passes out
// to the caller.
QString cubeTables(const ado::cube::Reader& cube)
{
    const ado::cube::Definition& def = cube.definition();
    // The first arg() fills %1 and %2 with the name and build text; the chained arg() then fills
    // %3 with the row count.
    QString out = QStringLiteral("Cube %1, built %2, %3 rows\n").arg(def.name, cube.built()).arg(cube.rowCount());
    for (size_t d = 0; d < def.dimensions.size(); ++d)
        for (size_t l = 0; l < def.dimensions[d].levels.size(); ++l)
            if (def.dimensions[d].levels[l].type != ado::cube::LevelType::All)
                out += u'\n' + levelTable(cube, static_cast<int>(d), static_cast<int>(l));
    return out;
}

// ---- Chart -------------------------------------------------------------------------------------

// Horizontal bars, one per member, longest for the largest value.
class BarChart : public QWidget {
public:
    explicit BarChart(QWidget* parent) : QWidget(parent) { setMinimumSize(320, 200); }

    // The four arguments run in parallel, one entry per member. They are stored and a repaint is
    // scheduled.
    void setData(const QString& title, const QStringList& labels, const std::vector<double>& values,
                 const QStringList& texts)
    {
        m_title = title;
        m_labels = labels;
        m_values = values;
        m_texts = texts;
        update();
    }

protected:
    // Draws the bold title first and stops there when there are no values. Bars scale by absolute
    // value against the largest absolute value, so a negative value draws a bar the same length as
    // its positive. When every value is zero, max stays 0 and every bar is 1 px wide.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics fm = p.fontMetrics();
        const int margin = 10;
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(palette().text().color());
        p.drawText(QRect(margin, margin, width() - 2 * margin, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        p.setFont(font());
        if (m_values.empty())
            return;
        int labelWidth = 0;
        for (const QString& l : m_labels)
            labelWidth = std::max(labelWidth, fm.horizontalAdvance(l));
        // The label column is the widest label plus 4, capped at a third of the width; a 600 px
        // wide chart caps it at 200.
        labelWidth = std::min(labelWidth + 4, width() / 3);
        double max = 0;
        for (double v : m_values)
            max = std::max(max, std::fabs(v));
        const int top = margin + fm.height() + 8;
        // Row height is the free height divided by the member count, clamped between half the font
        // height + 2 and the font height + 12. With a font height of 16, a height of 400 and 10
        // members: top is 34, (400-34-10)/10 = 35, clamped to 28.
        const int rowHeight =
            std::clamp((height() - top - margin) / static_cast<int>(m_values.size()), fm.height() / 2 + 2, fm.height() + 12);
        const int barLeft = margin + labelWidth + 8;
        int textWidth = 0;
        for (const QString& t : m_texts)
            textWidth = std::max(textWidth, fm.horizontalAdvance(t));
        // Bars get at least 10 px even when labels and value texts fill the width.
        const int barSpace = std::max(10, width() - barLeft - margin - textWidth - 8);
        for (size_t i = 0; i < m_values.size(); ++i) {
            const int y = top + static_cast<int>(i) * rowHeight;
            // Rows that would run past the bottom edge are not drawn, and neither are any rows
            // after them.
            if (y + rowHeight > height())
                break;
            const QRect labelRect(margin, y, labelWidth, rowHeight);
            p.setPen(palette().text().color());
            p.drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter, fm.elidedText(m_labels[i], Qt::ElideRight, labelWidth));
            // With a value of 50, a max of 200 and a barSpace of 300, the bar is 75 px long.
            const int length = max > 0 ? static_cast<int>(std::fabs(m_values[i]) / max * barSpace) : 0;
            // The bar is at least 1 px wide, so a zero value still shows. It is inset 3 px top and
            // bottom inside its row.
            const QRect bar(barLeft, y + 3, std::max(length, 1), rowHeight - 6);
            p.fillRect(bar, QColor(0x3a, 0x78, 0xc2));
            p.drawText(QRect(bar.right() + 6, y, textWidth + 4, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, m_texts[i]);
        }
    }

private:
    QString m_title;
    QStringList m_labels;
    std::vector<double> m_values;
    QStringList m_texts;
};

// ---- Window ------------------------------------------------------------------------------------

CubeViewer::CubeViewer(std::unique_ptr<ado::cube::Reader> cube, const QString& path) : m_cube(std::move(cube))
{
    // The title shows only the file name, not its folder.
    setWindowTitle(QStringLiteral("Tessaro - %1").arg(QFileInfo(path).fileName()));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* choices = new QHBoxLayout;
    m_dimension = new QComboBox(central);
    m_level = new QComboBox(central);
    m_measure = new QComboBox(central);
    choices->addWidget(new QLabel(QStringLiteral("Dimension:"), central));
    choices->addWidget(m_dimension, 1);
    choices->addWidget(new QLabel(QStringLiteral("Level:"), central));
    choices->addWidget(m_level, 1);
    choices->addWidget(new QLabel(QStringLiteral("Chart:"), central));
    choices->addWidget(m_measure, 1);
    layout->addLayout(choices);

    // The table goes on the left and the chart on the right, sharing spare width 3 : 2.
    auto* splitter = new QSplitter(Qt::Horizontal, central);
    m_table = new QTableWidget(splitter);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_chart = new BarChart(splitter);
    splitter->addWidget(m_table);
    splitter->addWidget(m_chart);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);

    // The dimension and measure boxes are filled before the signals are connected, so filling them
    // runs neither fillLevels nor refresh. The explicit fillLevels() call below builds the first
    // view.
    const ado::cube::Definition& def = m_cube->definition();
    for (const ado::cube::Dimension& d : def.dimensions)
        m_dimension->addItem(d.name);
    for (const ado::cube::Measure& m : def.measures)
        m_measure->addItem(m.name);
    // The build time is read as an ISO date and shown in local time; text that does not parse
    // gives an invalid date, which prints as an empty string.
    m_status->setText(QStringLiteral("%1: %2 tickets, built %3")
                          .arg(def.name)
                          .arg(m_cube->rowCount())
                          .arg(QDateTime::fromString(m_cube->built(), Qt::ISODate).toLocalTime().toString(
                              QStringLiteral("yyyy-MM-dd hh:mm"))));
    // A new dimension rebuilds the level box, which then refreshes; a new level or a new chart
    // measure only refreshes.
    connect(m_dimension, &QComboBox::currentIndexChanged, this, [this] { fillLevels(); });
    connect(m_level, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_measure, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    fillLevels();
    resize(1000, 600);
}

CubeViewer::~CubeViewer() = default;

// Each setter acts only through the boxes' signals, so an index equal to the current one changes
// nothing. A new dimension first rebuilds the levels, then the level index is applied.
void CubeViewer::showLevel(int dimension, int level)
{
    m_dimension->setCurrentIndex(dimension);
    m_level->setCurrentIndex(level);
}

void CubeViewer::chartMeasure(int measure) { m_measure->setCurrentIndex(measure); }

void CubeViewer::fillLevels()
{
    // Blocks the level box's signals so clear, addItem and setCurrentIndex do not each run
    // refresh; the single refresh at the end redraws once.
    const QSignalBlocker block(m_level);
    m_level->clear();
    const int d = m_dimension->currentIndex();
    if (d >= 0) {
        const ado::cube::Dimension& dim = m_cube->definition().dimensions[d];
        // Picks the first level that is not an All level: [All, Year, Month] selects Year (1). If
        // every level is All, or there is none, index 0 is used.
        int first = -1;
        for (size_t l = 0; l < dim.levels.size(); ++l) {
            m_level->addItem(dim.levels[l].name);
            if (first < 0 && dim.levels[l].type != ado::cube::LevelType::All)
                first = static_cast<int>(l);
        }
        m_level->setCurrentIndex(std::max(first, 0));
    }
    refresh();
}

void CubeViewer::refresh()
{
    // Returns with nothing changed while either box has no current item.
    const int d = m_dimension->currentIndex();
    const int l = m_level->currentIndex();
    if (d < 0 || l < 0)
        return;
    const ado::cube::Definition& def = m_cube->definition();
    std::vector<ado::cube::SummaryLine> lines;
    // If the summary fails, its message goes to the status bar and the table and chart keep what
    // they showed before.
    try {
        lines = m_cube->summary(d, l);
    } catch (const ado::cube::FileError& e) {
        m_status->setText(e.message());
        return;
    }
    // clear() also drops the header labels, so they are set again. There is one extra row for
    // Total.
    m_table->clear();
    m_table->setColumnCount(static_cast<int>(def.measures.size()) + 1);
    QStringList header{def.dimensions[d].levels[l].name};
    for (const ado::cube::Measure& m : def.measures)
        header << m.name;
    m_table->setHorizontalHeaderLabels(header);
    m_table->setRowCount(static_cast<int>(lines.size()) + 1);
    // Fills one table row. Only the Total row is bold, and missing values give empty,
    // right-aligned cells.
    auto setRow = [&](int row, const QString& first, const std::vector<std::optional<double>>& values, bool bold) {
        auto* item = new QTableWidgetItem(first);
        QFont f = item->font();
        f.setBold(bold);
        item->setFont(f);
        m_table->setItem(row, 0, item);
        for (size_t i = 0; i < def.measures.size(); ++i) {
            auto* cell = new QTableWidgetItem(valueText(def.measures[i], i < values.size() ? values[i] : std::nullopt));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cell->setFont(f);
            m_table->setItem(row, static_cast<int>(i) + 1, cell);
        }
    };
    QStringList labels, texts;
    std::vector<double> values;
    // An empty measure box (index -1) is treated as 0. With no measures at all, the chart is not
    // fed.
    const int measure = std::max(m_measure->currentIndex(), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        setRow(static_cast<int>(i), memberText(lines[i].member), lines[i].values, false);
        if (measure < static_cast<int>(def.measures.size())) {
            labels << memberText(lines[i].member);
            // A missing value is charted as a zero-length bar, but its text stays empty.
            values.push_back(lines[i].values[measure].value_or(0.0));
            texts << valueText(def.measures[measure], lines[i].values[measure]);
        }
    }
    setRow(static_cast<int>(lines.size()), QStringLiteral("Total"), m_cube->total().values, true);
    m_table->resizeColumnsToContents();
    // The chart is updated only for a valid measure; otherwise it keeps its previous data.
    if (measure < static_cast<int>(def.measures.size()))
        m_chart->setData(def.measures[measure].name + QStringLiteral(" by ") + def.dimensions[d].levels[l].name, labels,
                         values, texts);
}

}  // namespace tessaro
