#pragma once

#include <cstddef>

// A read-only run of values inside one of the database's tables, by value:
// a pointer and a length. It stays valid until the table changes.
template <typename T>
class CTableRow {
public:
    CTableRow() = default;
    CTableRow(const T* data, std::size_t size) : m_data(data), m_size(size) {}

    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    const T* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T& operator[](std::size_t index) const { return m_data[index]; }

private:
    const T* m_data = nullptr;
    std::size_t m_size = 0;
};
