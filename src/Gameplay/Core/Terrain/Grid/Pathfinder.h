#pragma once

#include <cstdint>
#include <vector>

class RTSStream;

// Why the last search ended. Only E_PATH_FOUND leaves a route in the path.
enum E_PATH_STATUS {
    E_PATH_FOUND = 0,
    // The start or the goal cell is blocked or lies outside the grid.
    E_PATH_END_BLOCKED,
    // Every reachable cell was searched without reaching the goal.
    E_PATH_UNREACHABLE,
    // More cells were open at once than the open list holds; the search was
    // abandoned rather than overrun it.
    E_PATH_OPEN_LIST_FULL,
    // The route was found but has more cells than the path holds; refused.
    E_PATH_TOO_LONG,
    E_PATH_STATUS_COUNT
};

// One cell of a found route.
struct SPathCell {
    int x;
    int y;
};

// The blocked-tile matrix of the terrain grid, the fine grid of local
// detours, and the two 4-connected best-first searches over them.
//
// Every search must give the same result on every lockstep peer, so the step
// costs, the heap's tie rule and the direction bytes, which are shared by
// both grids and persist from one search to the next, are kept exactly.
// The outermost ring of each grid starts blocked, so a search from a free
// cell cannot step off the grid; should a caller clear ring cells, steps off
// the ends of the cell range are still refused (steps across a row end wrap
// to the neighbouring row, as the index arithmetic gives).
class Pathfinder {
public:
    enum {
        // Cells of the work arrays: the largest grid either search accepts.
        MAX_CELLS = 16384,
        // Heap entries; entry 0 is unused, so at most MAX_OPEN cells are open.
        HEAP_SIZE = 1024,
        MAX_OPEN = HEAP_SIZE - 1,
        // Cells of the longest route kept.
        MAX_PATH = 1024
    };
    // Move codes stored in the direction bytes.
    enum { DIR_PLUS_X = 0, DIR_MINUS_X = 1, DIR_PLUS_Y = 2, DIR_MINUS_Y = 3 };

    // Sizes are rounded down to powers of two; the terrain refuses grids of
    // more than MAX_CELLS tiles before it builds one.
    Pathfinder(int width, int height);
    Pathfinder(const Pathfinder&) = delete;
    Pathfinder& operator=(const Pathfinder&) = delete;
    ~Pathfinder();

    int GetWidth() const { return 1 << m_widthShift; }
    int GetHeight() const { return 1 << m_heightShift; }
    int GetWidthShift() const { return m_widthShift; }
    int GetHeightShift() const { return m_heightShift; }

    // Terrain grid. Points outside the grid are ignored.
    void SetTerrainPoint(int x, int y);
    void ClearTerrainPoint(int x, int y);
    // False outside the index range; x is not compared with the width, so
    // x >= width reads a tile of a following row.
    bool TerrainTileEmpty(int x, int y) const;
    void SaveTerrainMatrix();
    void RestoreTerrainMatrix();
    // Bytes of the blocked-tile matrix as it is saved: bit i is bit (i & 7)
    // of byte i >> 3.
    int GetMatrixByteCount() const { return (m_cells + 7) >> 3; }
    uint8_t GetMatrixByte(int index) const;
    void SetMatrixByte(int index, uint8_t value);

    // Fine grid: sizes must give at most MAX_CELLS cells (else refused and
    // logged); cleared with its ring blocked.
    bool InitMicroMatrix(int width, int height);
    // Clears every cell inside the ring and blocks the ring's side columns.
    void ResetMicroMatrix();
    void SetMicroPoint(int x, int y);
    // Blocks the cells of a rectangle (corners included); cells off the
    // grid are ignored.
    void SetMicroRect(int x0, int y0, int x1, int y1);
    bool MicroTileEmpty(int x, int y) const;
    // Back to the work state of a new path finder: direction bytes 0 and an
    // empty fine grid of the same size. A saved game holds neither, so a loaded match starts
    // its searches from this state whatever ran before.
    void ForgetSearches();
    // What ForgetSearches clears, for the saved game's continuation block:
    // u32 cell count and the direction bytes, then the fine grid's width and
    // height (u32 each) and its bit words. Reading refuses, with a line, a
    // cell count or fine grid this path finder cannot hold, and then
    // changes nothing.
    void WriteSearchState(RTSStream& stream) const;
    bool ReadSearchState(RTSStream& stream);
    int GetMicroWidth() const { return m_fineWidth; }
    int GetMicroHeight() const { return m_fineHeight; }

    // The callers store the destination as the start and the traveller's cell
    // as the goal, so the path reads in travel order.
    void SetStartPoint(int x, int y);
    void SetEndPoint(int x, int y);
    // A* on the terrain grid; turns cost less than straight steps.
    E_PATH_STATUS niceASTAR();
    // Near-greedy search (shift weighs the distance to the goal) on the fine
    // grid or the terrain grid. The goal is recognised when it is generated.
    E_PATH_STATUS smartASTAR(int shift, bool fine);

    // The heap of open cells: cell in the low 16 bits, priority in the high.
    unsigned RemoveLowest();
    void ResortHeap(unsigned key);
    // False (nothing pushed) when MAX_OPEN entries are already open.
    bool AddToHeap(unsigned key);
    int GetHeapCount() const { return m_heapCount; }
    unsigned GetHeapEntry(int position) const { return m_heap[position]; }
    void ClearHeap() { m_heapCount = 0; }

    // The last route, from the goal cell to the start cell; 0 = none.
    int GetPathLength() const { return m_pathLength; }
    const SPathCell& GetPathCell(int i) const { return m_path[i]; }
    // Cost and direction byte of a cell of the work arrays.
    uint16_t GetCost(int index) const { return m_cost[index]; }
    uint8_t GetDirection(int index) const { return m_direction[index]; }

private:
    // One of the two grids as the searches see it.
    struct SGridView {
        const uint32_t* blocked;
        int widthShift;
        int cells;
    };

    SGridView terrainView() const;
    SGridView fineView() const;
    static bool bitSet(const uint32_t* bits, int i) { return (bits[i >> 5] >> (i & 31)) & 1u; }
    static void setBit(uint32_t* bits, int i) { bits[i >> 5] |= 1u << (i & 31); }
    static void clearBit(uint32_t* bits, int i) { bits[i >> 5] &= ~(1u << (i & 31)); }
    static void clearBits(std::vector<uint32_t>& bits, int cells);
    // Sets or clears bits begin .. end - 1.
    static void fillBits(uint32_t* bits, int begin, int end, bool value);
    // Pushes or ends the search; true when the entry was pushed.
    [[gnu::always_inline]] bool pushOpen(unsigned key);
    [[gnu::always_inline]] bool pushEntry(unsigned key);
    [[gnu::always_inline]] unsigned popLowest();
    [[gnu::always_inline]] void siftUp(int position);
    // Walks the direction bytes back from the goal to the start.
    E_PATH_STATUS buildPath(const SGridView& grid, int startIndex, int goalIndex);

    int m_startX, m_startY;
    int m_endX, m_endY;
    // niceASTAR's open cells; smartASTAR's cells blocked or opened.
    std::vector<uint32_t> m_open;
    std::vector<uint32_t> m_closed;
    std::vector<uint16_t> m_cost;
    std::vector<uint8_t> m_direction;
    std::vector<uint32_t> m_heap;
    int m_heapCount;
    bool m_heapOverflow;
    std::vector<uint32_t> m_matrix;
    int m_widthShift, m_heightShift, m_totalShift;
    int m_cells;
    std::vector<uint32_t> m_fineMatrix;
    int m_fineHeight, m_fineWidth;
    int m_fineWidthShift, m_fineHeightShift, m_fineTotalShift;
    std::vector<uint32_t> m_savedMatrix;
    std::vector<SPathCell> m_path;
    int m_pathLength;
};

// The blocked-tile matrix as raw bytes (the first field of the terrain's
// saved section).
RTSStream& operator<<(RTSStream& stream, const Pathfinder& pathfinder);
RTSStream& operator>>(RTSStream& stream, Pathfinder& pathfinder);

// Log2 of a grid side, rounded down; 0 for sides of 0 or 1.
int GridShiftFromSize(int size);
