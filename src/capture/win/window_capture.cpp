// Windows window capture through GDI: the window prints its client area into a 32-bit top-down
// DIB section, whose blue, green and red bytes are copied into the framework's RGB image.

#include "capture/window_capture.h"

#include <windows.h>

#include <cstdint>

namespace brelvana
{

namespace
{
    void copyRows (const std::uint8_t* bits, int width, juce::Image& image)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const auto sourceStride = (size_t) width * 4;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto* in = bits + (size_t) y * sourceStride;
            auto* out = pixels.getLinePointer (y);

            // The framework's RGB pixel on Windows stores blue, green, red: the DIB's order.
            for (int x = 0; x < width; ++x)
            {
                auto* pixel = out + x * pixels.pixelStride;
                pixel[0] = in[4 * x];
                pixel[1] = in[4 * x + 1];
                pixel[2] = in[4 * x + 2];
            }
        }
    }
}

juce::Image captureWindow (void* window)
{
    const auto hwnd = static_cast<HWND> (window);

    RECT client {};
    GetClientRect (hwnd, &client);
    const int width = client.right;
    const int height = client.bottom;

    if (width <= 0 || height <= 0)
        return {};

    HDC windowDc = GetDC (hwnd);

    if (windowDc == nullptr)
        return {};

    HDC memoryDc = CreateCompatibleDC (windowDc);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    HBITMAP bitmap = memoryDc != nullptr
                        ? CreateDIBSection (windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                        : nullptr;

    juce::Image image;

    // Without a memory context or pixel memory there is nothing to copy: the capture is null, and
    // whatever was obtained is still released.
    if (bitmap != nullptr && bits != nullptr)
    {
        HGDIOBJ previous = SelectObject (memoryDc, bitmap);
        PrintWindow (hwnd, memoryDc, PW_CLIENTONLY | 2 /* PW_RENDERFULLCONTENT */);
        GdiFlush();

        image = juce::Image (juce::Image::RGB, width, height, false);
        copyRows (static_cast<const std::uint8_t*> (bits), width, image);

        SelectObject (memoryDc, previous);
    }

    if (bitmap != nullptr)
        DeleteObject (bitmap);

    if (memoryDc != nullptr)
        DeleteDC (memoryDc);

    ReleaseDC (hwnd, windowDc);
    return image;
}

} // namespace brelvana
