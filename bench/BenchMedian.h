#pragma once

#include <algorithm>

namespace tsy::bench
{

// The median of a run's figures (the mean of the middle two for an even
// count); 0 for none. Takes a std::vector or a QList.
template <class Figures> double median(Figures figures)
{
    if (figures.empty())
        return 0;
    std::sort(figures.begin(), figures.end());
    const auto middle = figures.size() / 2;
    return figures.size() % 2 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
}

} // namespace tsy::bench
