#pragma once

#include <cstdint>

// Screen pixels (blue green red and an unused byte in memory order, full range)
// to I420 in BT.709 limited range, as the engine's own output is. Chroma is the
// mean of each 2 x 2 block; an odd last column or row counts twice.
namespace colourconvert {

struct Planes
{
    uint8_t *data[3] = {};
    int stride[3] = {};
};

// Converts rows [firstRow, endRow) of a width x height picture; firstRow is
// taken down to an even row, so a chroma row is always made from both its rows.
void bgrxToI420(const uint8_t *pixels, int stride, int width, int height, int firstRow, int endRow,
                const Planes &out);

} // namespace colourconvert
