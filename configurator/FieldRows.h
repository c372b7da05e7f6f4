#pragma once
// The index items that a field grid (the mask's lines, the short name) shows
// and stores: one item per row with a field, its name the row's position.

#include "config/config.h"
#include "configurator/QtText.h"
#include "configurator/widgets/FieldGrid.h"

#include <cstdint>
#include <optional>

namespace qv {

// An item's position; nothing when its name is not a number.
inline std::optional<std::int32_t> PositionOf(const IXMLIndexType& item) {
    try {
        return item.name();
    } catch (const ConfigError&) {
        return std::nullopt;
    }
}

// Replaces the items of `list` by one per row with a field: `positionOf` the
// row as its name, the field as its text. Rows without a field keep their
// number free.
template <class List, class Position>
void StoreFieldRows(const FieldGrid& grid, List& list, const Position& positionOf) {
    list.Clear();
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QString field = grid.Text(row, grid.FieldColumn());
        if (field.isEmpty())
            continue;
        const auto item = list.Add();
        item->SetName(positionOf(row));
        item->SetText(S(field));
    }
}

} // namespace qv
