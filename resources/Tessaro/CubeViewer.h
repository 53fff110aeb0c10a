#pragma once
// The statistics viewer's window and its text form: a dimension and a level
// chosen, a table of every measure per member with the totals, and a bar
// chart of one measure beside it.
#include "platform/ado/CubeFile.h"

#include <QMainWindow>
#include <QString>
#include <memory>

class QComboBox;
class QLabel;
class QTableWidget;

namespace tessaro {

class BarChart;

// One level's table as text: a title line, a header, one line per member
// and the totals, columns separated by TAB.
QString levelTable(const ado::cube::Reader& cube, int dimension, int level);
// Every level of every dimension (but the All levels), one table after the
// other.
QString cubeTables(const ado::cube::Reader& cube);

// A member's text as shown ("(none)" for an empty member).
QString memberText(const QString& member);
// A measure's value as shown: counts whole, sums with two decimals, "" for none.
QString valueText(const ado::cube::Measure& measure, const std::optional<double>& value);

class CubeViewer : public QMainWindow {
    Q_OBJECT
public:
    CubeViewer(std::unique_ptr<ado::cube::Reader> cube, const QString& path);
    ~CubeViewer() override;

    // Chooses what is shown (also what the boxes do).
    void showLevel(int dimension, int level);
    void chartMeasure(int measure);

private:
    void fillLevels();
    void refresh();

    std::unique_ptr<ado::cube::Reader> m_cube;
    QComboBox* m_dimension = nullptr;
    QComboBox* m_level = nullptr;
    QComboBox* m_measure = nullptr;
    QTableWidget* m_table = nullptr;
    BarChart* m_chart = nullptr;
    QLabel* m_status = nullptr;
};

}  // namespace tessaro
