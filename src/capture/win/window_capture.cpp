// Windows window capture through GDI: the window prints its client area into a 32-bit top-down
// DIB section, whose blue, green and red bytes are copied into the framework's RGB image.
//
// Under wine two steps are added, both needed there only. Wine does not deliver the display's
// vertical blank, on which the framework waits before it repaints: the window is first made to
// paint its current state (the editor's paint code, so under the watchdog). And wine's PrintWindow
// reports success and draws nothing: every pixel's unused fourth byte is set to a marker before
// printing, and when no byte has changed afterwards the pixels are read from the window's own
// device context with BitBlt, which sees the window as it is on screen, child windows included.

#include "capture/window_capture.h"
#include "support/phase_clock.h"
#include "capture/rgb_image.h"
#include "support/watchdog.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace brelvana
{

namespace
{
    constexpr std::uint8_t unpaintedMarker = 0xa5;

    // Wine's ntdll exports its version; Windows' does not.
    bool runningUnderWine()
    {
        static const bool wine = [] {
            const auto ntdll = GetModuleHandleW (L"ntdll.dll");
            return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
        }();
        return wine;
    }

    // Invalidating the window and its children and updating them now makes them paint whatever
    // changed since they last did, which the framework would otherwise leave to a vertical blank.
    void paintCurrentState (HWND hwnd)
    {
        askPlugin ([hwnd] { return RedrawWindow (hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW); });
    }

    void fillWithMarker (std::uint8_t* bits, size_t byteCount)
    {
        std::memset (bits, 0, byteCount);

        for (size_t i = 3; i < byteCount; i += 4)
            bits[i] = unpaintedMarker;
    }

    // True when any byte differs from what fillWithMarker wrote.
    bool anythingDrawn (const std::uint8_t* bits, size_t byteCount)
    {
        for (size_t i = 0; i < byteCount; ++i)
            if (bits[i] != ((i & 3) == 3 ? unpaintedMarker : 0))
                return true;

        return false;
    }

    void copyPixels (const std::uint8_t* bits, int width, juce::Image& image)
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
    const WorkScope capturing (WorkKind::capture);
    const auto hwnd = static_cast<HWND> (window);

    if (hwnd == nullptr || ! IsWindow (hwnd))
        return {};

    RECT client {};

    if (! GetClientRect (hwnd, &client))
        return {};

    const int width = client.right;
    const int height = client.bottom;

    if (width <= 0 || height <= 0)
        return {};

    const bool wine = runningUnderWine();

    if (wine)
        paintCurrentState (hwnd);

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
        auto* pixelBytes = static_cast<std::uint8_t*> (bits);
        const auto byteCount = (size_t) width * (size_t) height * 4;
        HGDIOBJ previous = SelectObject (memoryDc, bitmap);

        if (wine)
            fillWithMarker (pixelBytes, byteCount);

        // On Windows the image is whatever the bitmap holds once printed, whether or not the
        // window printed.
        const bool printed = PrintWindow (hwnd, memoryDc, PW_CLIENTONLY | 2 /* PW_RENDERFULLCONTENT */) != 0;
        GdiFlush();

        bool filled = ! wine || (printed && anythingDrawn (pixelBytes, byteCount));

        if (! filled)
        {
            filled = BitBlt (memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != 0;
            GdiFlush();
        }

        if (filled)
        {
            image = makeRgbImage (width, height, false);
            copyPixels (pixelBytes, width, image);
        }

        SelectObject (memoryDc, previous);
    }

    if (bitmap != nullptr)
        DeleteObject (bitmap);

    if (memoryDc != nullptr)
        DeleteDC (memoryDc);

    ReleaseDC (hwnd, windowDc);
    return image;
}

// PrintWindow asks the window to draw itself, covered or not: nothing to prepare.
void prepareWindowCapture (void*) {}

} // namespace brelvana
