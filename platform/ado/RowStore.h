#pragma once
// The rows of a result, stored by cell kind: per cell a kind byte and an
// 8-byte slot, text kept as its bytes in large chunks. A Variant is made only
// when a cell is read. Rows are kept in blocks of a fixed number of rows, so
// that growing the store never moves what is already in it.
#include "platform/vb/Variant.h"

#include <cstdint>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace ado {

namespace detail {
// Memory of a RowStore: a buffer of the pool's size goes back to the pool.
struct ReleaseBuffer {
    bool pooled = false;
    void operator()(char* p) const;
};
}  // namespace detail

class RowStore {
public:
    enum class Kind : uint8_t {
        Empty, Null, Integer, Long, Byte, Boolean, Double, Currency, Date,
        Utf8,   // text as the engine gave it
        Utf16,  // text as a QString held it
        Object,
    };

    RowStore() = default;
    explicit RowStore(size_t columns) { reset(columns); }
    RowStore(RowStore&&) noexcept = default;
    RowStore& operator=(RowStore&&) noexcept = default;

    // Drops every row and sets the number of columns.
    void reset(size_t columns);
    size_t columnCount() const { return m_columns; }
    size_t rowCount() const { return m_rows; }

    // Appends a row of Empty cells and returns its index.
    size_t addRow();
    // Drops the last row.
    void removeLastRow();

    // Filling a cell.
    void setNull(size_t row, size_t col) { set(row, col, Kind::Null, 0); }
    void setInteger(size_t row, size_t col, Kind kind, int64_t v) { set(row, col, kind, static_cast<uint64_t>(v)); }
    void setDouble(size_t row, size_t col, Kind kind, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        set(row, col, kind, bits);
    }
    void setText(size_t row, size_t col, const char* utf8, size_t bytes) { setBytes(row, col, Kind::Utf8, utf8, bytes); }
    void setValue(size_t row, size_t col, const vb::Variant& v);
    // Another store's cell, as that store holds it (a text keeps the form
    // the engine gave it, without a conversion there and back).
    void copyCell(size_t row, size_t col, const RowStore& from, size_t fromRow, size_t fromCol);

    Kind kind(size_t row, size_t col) const { return static_cast<Kind>(kindAt(row, col)); }
    bool isNull(size_t row, size_t col) const { return kind(row, col) == Kind::Null; }
    // The cell as a Variant.
    vb::Variant value(size_t row, size_t col) const;

private:
    // Memory in buffers of kBufferBytes comes from (and goes back to) a pool
    // the process keeps, so that opening one result after another reuses
    // memory already mapped.
    static constexpr size_t kBufferBytes = 256 * 1024;
    using Buffer = std::unique_ptr<char[], detail::ReleaseBuffer>;
    static Buffer buffer(size_t bytes);

    // A block of rows: kinds (a byte per cell), then words (8 bytes per cell).
    // The first block starts small and doubles up to m_blockRows.
    struct Block {
        Buffer memory;
        uint8_t* kinds = nullptr;
        uint64_t* words = nullptr;
        size_t capacity = 0;  // rows
    };

    size_t cellIndex(size_t row, size_t col) const { return (row % m_blockRows) * m_columns + col; }
    uint8_t& kindAt(size_t row, size_t col) const
    {
        if (row == m_lastRow)
            return m_lastKinds[col];
        return m_blocks[row / m_blockRows].kinds[cellIndex(row, col)];
    }
    uint64_t& slotAt(size_t row, size_t col) const
    {
        if (row == m_lastRow)
            return m_lastWords[col];
        return m_blocks[row / m_blockRows].words[cellIndex(row, col)];
    }
    void set(size_t row, size_t col, Kind kind, uint64_t slot)
    {
        kindAt(row, col) = static_cast<uint8_t>(kind);
        slotAt(row, col) = slot;
    }
    void setBytes(size_t row, size_t col, Kind kind, const void* data, size_t bytes);
    void growBlock(Block& b, size_t capacity);
    // Room for a length and the bytes, in the current chunk or a new one.
    char* allocate(size_t bytes);

    size_t m_columns = 0;
    size_t m_rows = 0;
    size_t m_blockRows = 1;
    // The row added last, filled cell by cell.
    size_t m_lastRow = SIZE_MAX;
    uint8_t* m_lastKinds = nullptr;
    uint64_t* m_lastWords = nullptr;
    std::vector<Block> m_blocks;
    std::vector<Buffer> m_chunks;
    char* m_free = nullptr;  // the rest of the current chunk
    size_t m_freeBytes = 0;
    size_t m_nextChunk = 4096;
    std::vector<vb::ObjectPtr> m_objects;
};

}  // namespace ado
