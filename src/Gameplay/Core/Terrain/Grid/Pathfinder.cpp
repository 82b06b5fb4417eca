#include "Gameplay/Core/Terrain/Grid/Pathfinder.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "quarn/core/quarnAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Both searches work on 32-bit heap entries: the cell index in the low half
// and the priority in the high half, compared as unsigned. Equal priorities
// climb above older entries when pushed; together with the fixed neighbour
// order (+x, -x, +y, -y) this fixes which of several equal routes is found.
//
// niceASTAR charges 10 for a step in the direction the cell was entered and
// 4 for a turn, so a staircase is cheaper than a straight run and the route,
// once straightened by the terrain, runs diagonally. The start cell keeps the
// direction byte an earlier search left there (on either grid: the bytes are
// shared), which decides the cost of its first steps.

namespace {

const int kStraightCost = 10;
const int kTurnCost = 4;

int neighbourOffset(int direction, int widthShift) {
    switch (direction) {
    case Pathfinder::DIR_PLUS_X: return 1;
    case Pathfinder::DIR_MINUS_X: return -1;
    case Pathfinder::DIR_PLUS_Y: return 1 << widthShift;
    default: return -(1 << widthShift);
    }
}

// The cell a route came from, given how it entered index.
int previousCell(int index, uint8_t direction, int widthShift) {
    return index - neighbourOffset(direction, widthShift);
}

unsigned heapKey(unsigned entry) { return entry >> 16; }

unsigned makeEntry(int priority, int index) {
    return (unsigned(priority & 0xFFFF) << 16) | unsigned(index & 0xFFFF);
}

int chebyshev(int x0, int y0, int x1, int y1) { return std::max(std::abs(x0 - x1), std::abs(y0 - y1)); }

size_t wordsFor(int cells) { return size_t((cells + 31) >> 5); }

// What opening a neighbour left the detour search to do.
enum E_VISIT { E_VISIT_ON, E_VISIT_GOAL, E_VISIT_FULL };

} // namespace

int GridShiftFromSize(int size) {
    if (size <= 1)
        return 0;
    int shift = 1;
    while (size > 3) {
        size >>= 1;
        ++shift;
    }
    return shift;
}

Pathfinder::Pathfinder(int width, int height)
    : m_startX(0), m_startY(0), m_endX(0), m_endY(0), m_open(wordsFor(MAX_CELLS), 0), m_cost(MAX_CELLS, 0),
      m_direction(MAX_CELLS, 0), m_heap(HEAP_SIZE + 1, 0), m_heapCount(0), m_heapOverflow(false),
      m_widthShift(GridShiftFromSize(width)), m_heightShift(GridShiftFromSize(height)),
      m_totalShift(m_widthShift + m_heightShift), m_cells(1 << m_totalShift), m_fineHeight(0), m_fineWidth(0),
      m_fineWidthShift(0), m_fineHeightShift(0), m_fineTotalShift(0), m_path(MAX_PATH), m_pathLength(0) {
    QUARN_ASSERT(m_cells <= MAX_CELLS);
    m_matrix.assign(wordsFor(m_cells), 0);
    m_closed.assign(wordsFor(m_cells), 0);
    m_savedMatrix.assign(wordsFor(m_cells), 0);
    const int w = GetWidth();
    const int h = GetHeight();
    for (int x = 0; x < w; ++x) {
        SetTerrainPoint(x, 0);
        SetTerrainPoint(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        SetTerrainPoint(0, y);
        SetTerrainPoint(w - 1, y);
    }
}

Pathfinder::~Pathfinder() = default;

void Pathfinder::SetTerrainPoint(int x, int y) {
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return;
    setBit(m_matrix.data(), x + (y << m_widthShift));
}

void Pathfinder::ClearTerrainPoint(int x, int y) {
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return;
    clearBit(m_matrix.data(), x + (y << m_widthShift));
}

bool Pathfinder::TerrainTileEmpty(int x, int y) const {
    if (x < 0 || y < 0 || y >= GetHeight())
        return false;
    const long long index = (long long)x + ((long long)y << m_widthShift);
    if (index > m_cells - 1)
        return false;
    return !bitSet(m_matrix.data(), int(index));
}

void Pathfinder::SaveTerrainMatrix() { m_savedMatrix = m_matrix; }

void Pathfinder::RestoreTerrainMatrix() { m_matrix = m_savedMatrix; }

uint8_t Pathfinder::GetMatrixByte(int index) const {
    QUARN_ASSERT(index >= 0 && index < GetMatrixByteCount());
    return uint8_t(m_matrix[size_t(index >> 2)] >> ((index & 3) * 8));
}

void Pathfinder::SetMatrixByte(int index, uint8_t value) {
    QUARN_ASSERT(index >= 0 && index < GetMatrixByteCount());
    uint32_t& word = m_matrix[size_t(index >> 2)];
    const int shift = (index & 3) * 8;
    word = (word & ~(0xFFu << shift)) | (uint32_t(value) << shift);
}

bool Pathfinder::InitMicroMatrix(int width, int height) {
    const int widthShift = GridShiftFromSize(width);
    const int heightShift = GridShiftFromSize(height);
    if (width <= 0 || height <= 0 || widthShift + heightShift > 14) {
        CGameLog::error("Fine grid of %d x %d cells refused: at most %d cells", width,
                                 height, int(MAX_CELLS));
        return false;
    }
    const int w = 1 << widthShift;
    const int h = 1 << heightShift;
    if (w != m_fineWidth || h != m_fineHeight)
        m_fineMatrix.assign(wordsFor(w * h), 0);
    m_fineWidth = w;
    m_fineHeight = h;
    m_fineWidthShift = widthShift;
    m_fineHeightShift = heightShift;
    m_fineTotalShift = widthShift + heightShift;
    std::fill(m_fineMatrix.begin(), m_fineMatrix.end(), 0u);
    for (int x = 0; x < w; ++x) {
        SetMicroPoint(x, 0);
        SetMicroPoint(x, h - 1);
    }
    ResetMicroMatrix();
    return true;
}

void Pathfinder::ResetMicroMatrix() {
    if (m_fineHeight < 3)
        return;
    // The rows inside the ring are one run of bits.
    fillBits(m_fineMatrix.data(), 1 << m_fineWidthShift, (m_fineHeight - 1) << m_fineWidthShift, false);
    for (int y = 1; y < m_fineHeight - 1; ++y) {
        const int row = y << m_fineWidthShift;
        setBit(m_fineMatrix.data(), row);
        setBit(m_fineMatrix.data(), row + m_fineWidth - 1);
    }
}

void Pathfinder::SetMicroPoint(int x, int y) {
    if (x < 0 || y < 0 || x >= m_fineWidth || y >= m_fineHeight)
        return;
    setBit(m_fineMatrix.data(), x + (y << m_fineWidthShift));
}

void Pathfinder::ForgetSearches() {
    std::fill(m_direction.begin(), m_direction.end(), uint8_t(0));
    if (m_fineWidth > 0 && m_fineHeight > 0)
        InitMicroMatrix(m_fineWidth, m_fineHeight);
}

void Pathfinder::SetMicroRect(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m_fineWidth - 1);
    y1 = std::min(y1, m_fineHeight - 1);
    if (x0 > x1)
        return;
    if (m_fineWidthShift < 5) {
        for (int y = y0; y <= y1; ++y) {
            const int row = y << m_fineWidthShift;
            fillBits(m_fineMatrix.data(), row + x0, row + x1 + 1, true);
        }
        return;
    }
    // Rows of whole words: every row takes the same masks.
    const int first = x0 >> 5;
    const int last = x1 >> 5;
    const uint32_t head = ~0u << (x0 & 31);
    const uint32_t tail = ~0u >> (31 - (x1 & 31));
    const int rowWords = 1 << (m_fineWidthShift - 5);
    uint32_t* row = m_fineMatrix.data() + size_t(y0) * size_t(rowWords);
    for (int y = y0; y <= y1; ++y, row += rowWords) {
        if (first == last) {
            row[first] |= head & tail;
            continue;
        }
        row[first] |= head;
        for (int w = first + 1; w < last; ++w)
            row[w] = ~0u;
        row[last] |= tail;
    }
}

bool Pathfinder::MicroTileEmpty(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_fineWidth || y >= m_fineHeight)
        return false;
    return !bitSet(m_fineMatrix.data(), x + (y << m_fineWidthShift));
}

void Pathfinder::SetStartPoint(int x, int y) {
    m_startX = x;
    m_startY = y;
}

void Pathfinder::SetEndPoint(int x, int y) {
    m_endX = x;
    m_endY = y;
}

Pathfinder::SGridView Pathfinder::terrainView() const { return SGridView{m_matrix.data(), m_widthShift, m_cells}; }

Pathfinder::SGridView Pathfinder::fineView() const {
    return SGridView{m_fineMatrix.data(), m_fineWidthShift, m_fineWidth * m_fineHeight};
}

void Pathfinder::fillBits(uint32_t* bits, int begin, int end, bool value) {
    if (begin >= end)
        return;
    const int first = begin >> 5;
    const int last = (end - 1) >> 5;
    const uint32_t head = ~0u << (begin & 31);
    const uint32_t tail = ~0u >> (31 - ((end - 1) & 31));
    const auto apply = [bits, value](int word, uint32_t mask) {
        bits[word] = value ? bits[word] | mask : bits[word] & ~mask;
    };
    if (first == last) {
        apply(first, head & tail);
        return;
    }
    apply(first, head);
    for (int w = first + 1; w < last; ++w)
        bits[w] = value ? ~0u : 0u;
    apply(last, tail);
}

void Pathfinder::clearBits(std::vector<uint32_t>& bits, int cells) {
    std::fill(bits.begin(), bits.begin() + std::ptrdiff_t(wordsFor(cells)), 0u);
}

// The sifts move a hole rather than swapping, which leaves every entry where
// the pairwise swaps would. The heap steps are inlined into the searches'
// loops, where a call each would cost a tenth of a step, and smartASTAR keeps
// the count in a local: a member would be stored and read again around every
// entry written, since the compiler cannot tell them apart.
namespace {

[[gnu::always_inline]] inline void climb(uint32_t* heap, unsigned position) {
    const unsigned entry = heap[position];
    const unsigned key = heapKey(entry);
    while (position != 1 && key <= heapKey(heap[position >> 1])) {
        heap[position] = heap[position >> 1];
        position >>= 1;
    }
    heap[position] = entry;
}

// The pop runs the hole down the path of smaller children to the bottom,
// two levels a step (the four grandchildren lie side by side, so the next
// position needs one round of loads rather than two), then lets the moved
// entry climb back while its key is below its parent's. The path's keys rise
// from the top down, so the entry stops where the plain sift (descend while
// the smaller child's key is at most the entry's, the right child winning
// ties) would have put it, with every other entry where that sift leaves it;
// the plain sift ends at a branch on the entry's key that no predictor can
// guess, and this one mostly does not.
[[gnu::always_inline]] inline unsigned popFrom(uint32_t* heap, int& heapCount) {
    QUARN_ASSERT(heapCount > 0);
    const unsigned lowest = heap[1];
    const unsigned moved = heap[heapCount];
    const unsigned count = unsigned(--heapCount);
    unsigned u = 1;
    while (4 * u + 3 <= count) {
        const unsigned child = 2 * u;
        const unsigned grand = 4 * u;
        const unsigned right = unsigned(heapKey(heap[child + 1]) <= heapKey(heap[child]));
        const unsigned right01 = unsigned(heapKey(heap[grand + 1]) <= heapKey(heap[grand]));
        const unsigned right23 = unsigned(heapKey(heap[grand + 3]) <= heapKey(heap[grand + 2]));
        const unsigned c = child + right;
        const unsigned g = grand + 2 * right + ((right01 & ~right) | (right23 & right));
        heap[u] = heap[c];
        heap[c] = heap[g];
        u = g;
    }
    while (2 * u < count) {
        const unsigned child = 2 * u;
        const unsigned right = unsigned(heapKey(heap[child + 1]) <= heapKey(heap[child]));
        heap[u] = heap[child + right];
        u = child + right;
    }
    if (2 * u == count) {
        heap[u] = heap[count];
        u = count;
    }
    const unsigned key = heapKey(moved);
    while (u != 1 && key < heapKey(heap[u >> 1])) {
        heap[u] = heap[u >> 1];
        u >>= 1;
    }
    heap[u] = moved;
    return lowest;
}

} // namespace

inline void Pathfinder::siftUp(int position) { climb(m_heap.data(), unsigned(position)); }

inline bool Pathfinder::pushEntry(unsigned key) {
    if (m_heapCount >= MAX_OPEN)
        return false;
    ++m_heapCount;
    m_heap[m_heapCount] = key;
    siftUp(m_heapCount);
    return true;
}

inline unsigned Pathfinder::popLowest() { return popFrom(m_heap.data(), m_heapCount); }

bool Pathfinder::AddToHeap(unsigned key) { return pushEntry(key); }

unsigned Pathfinder::RemoveLowest() { return popLowest(); }

void Pathfinder::ResortHeap(unsigned key) {
    for (int i = 1; i <= m_heapCount; ++i) {
        if ((m_heap[i] & 0xFFFFu) != (key & 0xFFFFu))
            continue;
        m_heap[i] = key;
        if (i != 1)
            siftUp(i);
        return;
    }
}

inline bool Pathfinder::pushOpen(unsigned key) {
    if (pushEntry(key))
        return true;
    if (!m_heapOverflow)
        CGameLog::warning("Path search abandoned: more than %d cells open at once",
                                 int(MAX_OPEN));
    m_heapOverflow = true;
    return false;
}

E_PATH_STATUS Pathfinder::buildPath(const SGridView& grid, int startIndex, int goalIndex) {
    const int mask = (1 << grid.widthShift) - 1;
    int length = 0;
    int c = goalIndex;
    for (;;) {
        if (length == MAX_PATH) {
            CGameLog::warning("Route refused: longer than %d cells", int(MAX_PATH));
            m_pathLength = 0;
            return E_PATH_TOO_LONG;
        }
        m_path[size_t(length)] = SPathCell{c & mask, c >> grid.widthShift};
        ++length;
        if (c == startIndex)
            break;
        c = previousCell(c, m_direction[size_t(c)], grid.widthShift);
        // Every cell on the chain was opened by this search, so it stays in range.
        QUARN_ASSERT(c >= 0 && c < grid.cells);
    }
    m_pathLength = length;
    return E_PATH_FOUND;
}

E_PATH_STATUS Pathfinder::niceASTAR() {
    m_pathLength = 0;
    m_heapCount = 0;
    m_heapOverflow = false;
    const SGridView grid = terrainView();
    clearBits(m_open, grid.cells);
    clearBits(m_closed, grid.cells);
    if (!TerrainTileEmpty(m_startX, m_startY) || !TerrainTileEmpty(m_endX, m_endY))
        return E_PATH_END_BLOCKED;
    const int start = m_startX + (m_startY << grid.widthShift);
    const int goal = m_endX + (m_endY << grid.widthShift);
    const int mask = (1 << grid.widthShift) - 1;

    m_cost[size_t(start)] = 0;
    pushOpen(makeEntry(0, start));
    setBit(m_open.data(), start);
    while (m_heapCount > 0) {
        const int p = int(popLowest() & 0xFFFFu);
        setBit(m_closed.data(), p);
        if (p == goal)
            return buildPath(grid, start, goal);
        for (int d = 0; d < 4; ++d) {
            const int n = p + neighbourOffset(d, grid.widthShift);
            if (n < 0 || n >= grid.cells || bitSet(grid.blocked, n) || bitSet(m_closed.data(), n))
                continue;
            const int step = m_direction[size_t(p)] == d ? kStraightCost : kTurnCost;
            const uint16_t cost = uint16_t(m_cost[size_t(p)] + step);
            const int h = kStraightCost * chebyshev(n & mask, n >> grid.widthShift, m_endX, m_endY);
            const unsigned entry = makeEntry(cost + h, n);
            if (bitSet(m_open.data(), n)) {
                if (cost < m_cost[size_t(n)]) {
                    m_cost[size_t(n)] = cost;
                    m_direction[size_t(n)] = uint8_t(d);
                    ResortHeap(entry);
                }
                continue;
            }
            m_cost[size_t(n)] = cost;
            m_direction[size_t(n)] = uint8_t(d);
            setBit(m_open.data(), n);
            if (!pushOpen(entry))
                return E_PATH_OPEN_LIST_FULL;
        }
    }
    return E_PATH_UNREACHABLE;
}

E_PATH_STATUS Pathfinder::smartASTAR(int shift, bool fine) {
    QUARN_ASSERT(shift >= 0 && shift < 16);
    m_pathLength = 0;
    m_heapCount = 0;
    m_heapOverflow = false;
    const SGridView grid = fine ? fineView() : terrainView();
    const bool endsFree = fine ? MicroTileEmpty(m_startX, m_startY) && MicroTileEmpty(m_endX, m_endY)
                               : TerrainTileEmpty(m_startX, m_startY) && TerrainTileEmpty(m_endX, m_endY);
    if (!endsFree)
        return E_PATH_END_BLOCKED;
    const int start = m_startX + (m_startY << grid.widthShift);
    const int goal = m_endX + (m_endY << grid.widthShift);
    const int mask = (1 << grid.widthShift) - 1;
    const int widthShift = grid.widthShift;
    const int endX = m_endX;
    const int endY = m_endY;
    const unsigned cells = unsigned(grid.cells);
    const int row = 1 << widthShift;
    uint16_t* cost = m_cost.data();
    uint8_t* direction = m_direction.data();
    uint32_t* heap = m_heap.data();
    // Blocked or already opened, in one set: the grid's blocked bits, then
    // each cell's bit as it is opened.
    uint32_t* shut = m_open.data();
    std::memcpy(shut, grid.blocked, wordsFor(grid.cells) * sizeof(uint32_t));

    cost[start] = 0;
    heap[1] = makeEntry(0, start);
    int count = 1;
    setBit(shut, start);
    while (count > 0) {
        const int p = int(popFrom(heap, count) & 0xFFFFu);
        const uint16_t stepCost = uint16_t(cost[p] + 1);
        // Opens one neighbour (the compiler would keep a loop over the four
        // and read their offsets from memory).
        const auto visit = [&](int n, int d) __attribute__((always_inline)) -> E_VISIT {
            if (unsigned(n) >= cells)
                return E_VISIT_ON;
            uint32_t& word = shut[n >> 5];
            const uint32_t bit = 1u << (n & 31);
            if (word & bit)
                return E_VISIT_ON;
            word |= bit;
            cost[n] = stepCost;
            direction[n] = uint8_t(d);
            if (n == goal)
                return E_VISIT_GOAL;
            if (count >= MAX_OPEN)
                return E_VISIT_FULL;
            const int h = chebyshev(n & mask, n >> widthShift, endX, endY) << shift;
            heap[++count] = makeEntry(stepCost + h, n);
            climb(heap, unsigned(count));
            return E_VISIT_ON;
        };
        E_VISIT end = visit(p + 1, DIR_PLUS_X);
        if (end == E_VISIT_ON)
            end = visit(p - 1, DIR_MINUS_X);
        if (end == E_VISIT_ON)
            end = visit(p + row, DIR_PLUS_Y);
        if (end == E_VISIT_ON)
            end = visit(p - row, DIR_MINUS_Y);
        if (end == E_VISIT_GOAL) {
            m_heapCount = count;
            return buildPath(grid, start, goal);
        }
        if (end == E_VISIT_FULL) {
            m_heapCount = count;
            m_heapOverflow = true;
            CGameLog::warning("Path search abandoned: more than %d cells open at once", int(MAX_OPEN));
            return E_PATH_OPEN_LIST_FULL;
        }
    }
    m_heapCount = 0;
    return E_PATH_UNREACHABLE;
}

void Pathfinder::WriteSearchState(RTSStream& stream) const {
    stream << quarn::u32(m_direction.size());
    quarn::u8* bytes = stream.Lock(unsigned(m_direction.size()));
    std::memcpy(bytes, m_direction.data(), m_direction.size());
    stream.Unlock();
    stream << quarn::u32(m_fineWidth) << quarn::u32(m_fineHeight);
    for (uint32_t word : m_fineMatrix)
        stream << quarn::u32(word);
}

bool Pathfinder::ReadSearchState(RTSStream& stream) {
    quarn::u32 cells = 0;
    stream >> cells;
    if (stream.HasError() || cells != quarn::u32(m_direction.size())) {
        CGameLog::error("Saved path search state refused: %u direction bytes, not %zu", cells, m_direction.size());
        return false;
    }
    std::vector<uint8_t> direction(m_direction.size());
    const quarn::u8* bytes = stream.Lock(unsigned(direction.size()));
    std::memcpy(direction.data(), bytes, direction.size());
    stream.Unlock();
    quarn::u32 width = 0, height = 0;
    stream >> width >> height;
    // A fine grid is built with power-of-two sides; 0 x 0 is none yet.
    const bool none = width == 0 && height == 0;
    const bool fits = width > 0 && height > 0 && width <= quarn::u32(MAX_CELLS) && height <= quarn::u32(MAX_CELLS) &&
                      (width & (width - 1)) == 0 && (height & (height - 1)) == 0 &&
                      quarn::u64(width) * height <= quarn::u64(MAX_CELLS);
    if (stream.HasError() || !(none || fits)) {
        CGameLog::error("Saved path search state refused: a fine grid of %u x %u cells", width, height);
        return false;
    }
    std::vector<uint32_t> fine(none ? 0 : wordsFor(int(width * height)));
    for (uint32_t& word : fine) {
        quarn::u32 w = 0;
        stream >> w;
        word = w;
    }
    if (stream.HasError()) {
        CGameLog::error("Saved path search state is cut short");
        return false;
    }
    m_direction.swap(direction);
    if (none) {
        m_fineMatrix.clear();
        m_fineWidth = m_fineHeight = 0;
        m_fineWidthShift = m_fineHeightShift = m_fineTotalShift = 0;
    } else {
        m_fineWidth = int(width);
        m_fineHeight = int(height);
        m_fineWidthShift = GridShiftFromSize(m_fineWidth);
        m_fineHeightShift = GridShiftFromSize(m_fineHeight);
        m_fineTotalShift = m_fineWidthShift + m_fineHeightShift;
        m_fineMatrix.swap(fine);
    }
    return true;
}

RTSStream& operator<<(RTSStream& stream, const Pathfinder& pathfinder) {
    const int count = pathfinder.GetMatrixByteCount();
    quarn::u8* bytes = stream.Lock(unsigned(count));
    for (int i = 0; i < count; ++i)
        bytes[i] = pathfinder.GetMatrixByte(i);
    stream.Unlock();
    return stream;
}

RTSStream& operator>>(RTSStream& stream, Pathfinder& pathfinder) {
    const int count = pathfinder.GetMatrixByteCount();
    const quarn::u8* bytes = stream.Lock(unsigned(count));
    for (int i = 0; i < count; ++i)
        pathfinder.SetMatrixByte(i, bytes[i]);
    stream.Unlock();
    return stream;
}
