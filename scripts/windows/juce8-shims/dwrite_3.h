// mingw-w64 declares DWRITE_GLYPH_IMAGE_FORMATS without the flag operators of the Windows SDK, so
// the framework's combination of formats would be an int. A constant expression, as the framework
// uses it.
#pragma once
#include_next <dwrite_3.h>

constexpr DWRITE_GLYPH_IMAGE_FORMATS operator| (DWRITE_GLYPH_IMAGE_FORMATS a, DWRITE_GLYPH_IMAGE_FORMATS b)
{
    return static_cast<DWRITE_GLYPH_IMAGE_FORMATS> (static_cast<int> (a) | static_cast<int> (b));
}
