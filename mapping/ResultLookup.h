// Safe look-ups for the result-text builders of the mapping models: an entry
// that a model has not filled reads as 0 (or an empty text), so that a writer
// asked for a column the model has no value for prints 0 rather than reading
// past the end of a list.  A namespace of header-only free functions without
// state, owned by nobody.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ResultLookup {

// list[i], or T() when the list has no entry i.
template <class T>
T At(const std::vector<T>& list, long i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return T();
    return list[static_cast<std::size_t>(i)];
}

template <class T>
T At(const std::vector<std::vector<T>>& list, long i, long j)
{
    if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return T();
    return At(list[static_cast<std::size_t>(i)], j);
}

template <class T>
T At(const std::vector<std::vector<std::vector<T>>>& list, long i, long j, long k)
{
    if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return T();
    return At(list[static_cast<std::size_t>(i)], j, k);
}

// True when list[i][j][k] exists.
template <class T>
bool Has(const std::vector<std::vector<std::vector<T>>>& list, long i, long j, long k)
{
    return i >= 0 && static_cast<std::size_t>(i) < list.size() && j >= 0 &&
           static_cast<std::size_t>(j) < list[i].size() && k >= 0 &&
           static_cast<std::size_t>(k) < list[i][j].size();
}

// texts[i], or an empty text when there is no entry i.
inline const std::string& Text(const std::vector<std::string>& texts, long i)
{
    static const std::string empty;
    if (i < 0 || static_cast<std::size_t>(i) >= texts.size()) return empty;
    return texts[static_cast<std::size_t>(i)];
}

}  // namespace ResultLookup
