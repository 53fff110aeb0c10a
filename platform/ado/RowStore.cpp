// The rows of a result stored by cell kind (see RowStore.h).
#include "platform/ado/RowStore.h"

#include <algorithm>
#include <sys/mman.h>
#include <mutex>

namespace ado {

namespace {

// Buffers of the pool size given back by closed results; at most kPoolBuffers
// are kept mapped (32 MB); the others keep their addresses but give their
// pages back to the system.
constexpr size_t kPoolBuffers = 128;
std::mutex g_poolLock;
std::vector<char*> g_pool;

// Pool-size buffers are cut from 2 MB regions the kernel is asked to back
// with huge pages: filling a fresh result then takes one page fault per
// 2 MB instead of one per 4 kB. Regions stay with the process.
constexpr size_t kRegionBytes = 2 * 1024 * 1024;
constexpr size_t kPooledBytes = 256 * 1024;  // RowStore's buffer size

char* newRegion()
{
    // Twice the size, so that a 2 MB aligned region lies within it.
    void* raw = ::mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kRegionBytes - 1) & ~(kRegionBytes - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const uintptr_t end = start + 2 * kRegionBytes; end > aligned + kRegionBytes)
        ::munmap(reinterpret_cast<void*>(aligned + kRegionBytes), end - aligned - kRegionBytes);
    auto* region = reinterpret_cast<char*>(aligned);
    ::madvise(region, kRegionBytes, MADV_HUGEPAGE);
    return region;
}

}  // namespace

void detail::ReleaseBuffer::operator()(char* p) const
{
    if (!pooled) {
        delete[] p;
        return;
    }
    std::lock_guard lock(g_poolLock);
    if (g_pool.size() >= kPoolBuffers)
        ::madvise(p, kPooledBytes, MADV_DONTNEED);
    g_pool.push_back(p);
}

RowStore::Buffer RowStore::buffer(size_t bytes)
{
    static_assert(kBufferBytes == kPooledBytes && kRegionBytes % kBufferBytes == 0);
    if (bytes != kBufferBytes)
        return Buffer(new char[bytes], detail::ReleaseBuffer{false});
    std::lock_guard lock(g_poolLock);
    if (g_pool.empty()) {
        char* region = newRegion();
        if (!region)
            return Buffer(new char[bytes], detail::ReleaseBuffer{false});
        // Handed out from the region's start, so that its pages are touched in order.
        for (size_t off = kRegionBytes; off > 0; off -= kBufferBytes)
            g_pool.push_back(region + off - kBufferBytes);
    }
    char* p = g_pool.back();
    g_pool.pop_back();
    return Buffer(p, detail::ReleaseBuffer{true});
}

void RowStore::reset(size_t columns)
{
    m_columns = columns;
    m_rows = 0;
    // Rows per block: as many as fill a pool buffer.
    m_blockRows = std::max<size_t>(1, (kBufferBytes - 8) / (std::max<size_t>(1, columns) * 9));
    m_lastRow = SIZE_MAX;
    m_lastKinds = nullptr;
    m_lastWords = nullptr;
    m_blocks.clear();
    m_chunks.clear();
    m_free = nullptr;
    m_freeBytes = 0;
    m_nextChunk = 4096;
    m_objects.clear();
}

void RowStore::growBlock(Block& b, size_t capacity)
{
    const size_t cells = std::max<size_t>(1, capacity * m_columns);
    const size_t kindBytes = (cells + 7) & ~size_t{7};
    const size_t bytes = capacity == m_blockRows ? std::max(kBufferBytes, kindBytes + cells * 8) : kindBytes + cells * 8;
    Buffer memory = buffer(bytes);
    auto* kinds = reinterpret_cast<uint8_t*>(memory.get());
    auto* words = reinterpret_cast<uint64_t*>(memory.get() + kindBytes);
    if (b.capacity) {
        const size_t used = std::min(b.capacity, capacity) * m_columns;
        std::memcpy(kinds, b.kinds, used);
        std::memcpy(words, b.words, used * sizeof(uint64_t));
    }
    b.memory = std::move(memory);
    b.kinds = kinds;
    b.words = words;
    b.capacity = capacity;
}

size_t RowStore::addRow()
{
    const size_t row = m_rows;
    const size_t at = row % m_blockRows;
    if (at == 0)
        m_blocks.emplace_back();
    Block& b = m_blocks.back();
    if (at >= b.capacity)
        // The first block grows from a few rows; the next ones are full at once.
        growBlock(b, m_blocks.size() > 1 ? m_blockRows : std::min(m_blockRows, std::max<size_t>(16, b.capacity * 2)));
    m_lastRow = row;
    m_lastKinds = b.kinds + at * m_columns;
    m_lastWords = b.words + at * m_columns;
    std::memset(m_lastKinds, static_cast<int>(Kind::Empty), m_columns);
    ++m_rows;
    return row;
}

void RowStore::removeLastRow()
{
    if (m_rows == 0)
        return;
    --m_rows;
    m_lastRow = SIZE_MAX;
    if (m_rows % m_blockRows == 0)
        m_blocks.pop_back();
}

char* RowStore::allocate(size_t bytes)
{
    const size_t need = (bytes + sizeof(uint32_t) + 1) & ~size_t{1};  // UTF-16 stays aligned
    if (need > m_freeBytes) {
        if (need > kBufferBytes / 4) {
            // A large text gets a chunk of its own; the current one stays in use.
            m_chunks.push_back(buffer(need));
            return m_chunks.back().get();
        }
        // The chunks double, and a text longer than the next one gets
        // one of its own length: the text never runs past its chunk.
        const size_t size = std::max(need, m_nextChunk);
        m_nextChunk = std::min(kBufferBytes, m_nextChunk * 2);
        m_chunks.push_back(buffer(size));
        m_free = m_chunks.back().get();
        m_freeBytes = size;
    }
    char* p = m_free;
    m_free += need;
    m_freeBytes -= need;
    return p;
}

void RowStore::setBytes(size_t row, size_t col, Kind kind, const void* data, size_t bytes)
{
    const auto length = static_cast<uint32_t>(bytes);
    char* p = allocate(length);
    std::memcpy(p, &length, sizeof length);
    if (length)
        std::memcpy(p + sizeof length, data, length);
    set(row, col, kind, reinterpret_cast<uintptr_t>(p));
}

void RowStore::setValue(size_t row, size_t col, const vb::Variant& v)
{
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                set(row, col, Kind::Empty, 0);
            else if constexpr (std::is_same_v<T, vb::NullValue>)
                set(row, col, Kind::Null, 0);
            else if constexpr (std::is_same_v<T, int16_t>)
                setInteger(row, col, Kind::Integer, x);
            else if constexpr (std::is_same_v<T, int32_t>)
                setInteger(row, col, Kind::Long, x);
            else if constexpr (std::is_same_v<T, uint8_t>)
                setInteger(row, col, Kind::Byte, x);
            else if constexpr (std::is_same_v<T, bool>)
                setInteger(row, col, Kind::Boolean, x ? 1 : 0);
            else if constexpr (std::is_same_v<T, double>)
                setDouble(row, col, Kind::Double, x);
            else if constexpr (std::is_same_v<T, vb::Currency>)
                setInteger(row, col, Kind::Currency, x.raw());
            else if constexpr (std::is_same_v<T, vb::DateValue>)
                setDouble(row, col, Kind::Date, x.serial);
            else if constexpr (std::is_same_v<T, QString>)
                setBytes(row, col, Kind::Utf16, x.utf16(), static_cast<size_t>(x.size()) * 2);
            else {
                m_objects.push_back(x);
                setInteger(row, col, Kind::Object, static_cast<int64_t>(m_objects.size() - 1));
            }
        },
        v.raw());
}

void RowStore::copyCell(size_t row, size_t col, const RowStore& from, size_t fromRow, size_t fromCol)
{
    const Kind k = from.kind(fromRow, fromCol);
    if (k != Kind::Utf8 && k != Kind::Utf16) {
        setValue(row, col, from.value(fromRow, fromCol));
        return;
    }
    const char* p = reinterpret_cast<const char*>(static_cast<uintptr_t>(from.slotAt(fromRow, fromCol)));
    uint32_t length;
    std::memcpy(&length, p, sizeof length);
    setBytes(row, col, k, p + sizeof length, length);
}

vb::Variant RowStore::value(size_t row, size_t col) const
{
    const uint64_t slot = slotAt(row, col);
    auto asDouble = [slot] {
        double d;
        std::memcpy(&d, &slot, sizeof d);
        return d;
    };
    auto bytes = [slot](uint32_t* length) {
        const char* p = reinterpret_cast<const char*>(static_cast<uintptr_t>(slot));
        std::memcpy(length, p, sizeof *length);
        return p + sizeof *length;
    };
    switch (kind(row, col)) {
    case Kind::Empty: return {};
    case Kind::Null: return vb::Variant::null();
    case Kind::Integer: return vb::Variant(static_cast<int16_t>(slot));
    case Kind::Long: return vb::Variant(static_cast<int32_t>(slot));
    case Kind::Byte: return vb::Variant(static_cast<uint8_t>(slot));
    case Kind::Boolean: return vb::Variant(slot != 0);
    case Kind::Double: return vb::Variant(asDouble());
    case Kind::Currency: return vb::Variant(vb::Currency::fromRaw(static_cast<int64_t>(slot)));
    case Kind::Date: return vb::Variant::date(asDouble());
    case Kind::Utf8: {
        uint32_t length;
        const char* p = bytes(&length);
        return vb::Variant(QString::fromUtf8(p, length));
    }
    case Kind::Utf16: {
        uint32_t length;
        const char* p = bytes(&length);
        return vb::Variant(QString(reinterpret_cast<const QChar*>(p), length / 2));
    }
    case Kind::Object: return vb::Variant(m_objects[static_cast<size_t>(slot)]);
    }
    return {};
}

}  // namespace ado
