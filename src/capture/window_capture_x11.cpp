// X11 window capture. The framework's headers come first: Xlib's macros (None, Bool, Status)
// would break them, while Xlib's global types do not collide with the framework's namespace.

#include "capture/window_capture.h"
#include "support/phase_clock.h"
#include "capture/rgb_image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>

namespace brelvana
{

namespace
{
    // The capture's own connection, opened on first use and kept: reading a window through it
    // needs no cooperation from the connection that owns the window.
    Display* captureDisplay()
    {
        static Display* display = XOpenDisplay (nullptr);
        return display;
    }

    bool sharedMemoryAvailable (Display* display)
    {
        static const bool available = XShmQueryExtension (display) == True;
        return available;
    }

    // Naming a window's pixmap needs version 0.2 of the extension.
    bool compositeAvailable (Display* display)
    {
        static const bool available = [display]
        {
            int eventBase = 0, errorBase = 0, major = 0, minor = 2;
            return XCompositeQueryExtension (display, &eventBase, &errorBase) == True
                && XCompositeQueryVersion (display, &major, &minor) != 0
                && (major > 0 || minor >= 2);
        }();

        return available;
    }

    // The window whose content the server keeps off-screen for us; captures read that storage.
    ::Window redirectedWindow = 0;

    // Shared memory spares the pixels a trip through the server's socket. The segment is kept
    // between captures of the same size, so that a capture costs the server one request.
    struct SharedImage
    {
        XImage* image = nullptr;
        XShmSegmentInfo segment {};
        int width = 0, height = 0, depth = 0;
        Visual* visual = nullptr;
    };

    SharedImage sharedImage;

    void releaseSharedImage (Display* display)
    {
        if (sharedImage.image == nullptr)
            return;

        XShmDetach (display, &sharedImage.segment);
        XSync (display, False);
        shmdt (sharedImage.segment.shmaddr);
        sharedImage.image->data = nullptr;
        XDestroyImage (sharedImage.image);
        sharedImage = {};
    }

    XImage* sharedImageFor (Display* display, const XWindowAttributes& attributes)
    {
        if (sharedImage.image != nullptr && sharedImage.width == attributes.width && sharedImage.height == attributes.height
             && sharedImage.depth == attributes.depth && sharedImage.visual == attributes.visual)
            return sharedImage.image;

        releaseSharedImage (display);

        auto& segment = sharedImage.segment;
        auto* image = XShmCreateImage (display, attributes.visual, (unsigned) attributes.depth, ZPixmap,
                                       nullptr, &segment, (unsigned) attributes.width, (unsigned) attributes.height);
        if (image == nullptr)
            return nullptr;

        segment.shmid = shmget (IPC_PRIVATE, (size_t) image->bytes_per_line * (size_t) image->height, IPC_CREAT | 0600);

        if (segment.shmid < 0)
        {
            XDestroyImage (image);
            return nullptr;
        }

        segment.shmaddr = image->data = (char*) shmat (segment.shmid, nullptr, 0);
        segment.readOnly = False;
        // Marked for removal at once: the segment goes away with its last detach, whatever happens.
        shmctl (segment.shmid, IPC_RMID, nullptr);

        if (segment.shmaddr == (char*) -1)
        {
            image->data = nullptr;
            XDestroyImage (image);
            segment = {};
            return nullptr;
        }

        if (XShmAttach (display, &segment) == False)
        {
            shmdt (segment.shmaddr);
            image->data = nullptr;
            XDestroyImage (image);
            segment = {};
            return nullptr;
        }

        XSync (display, False);
        sharedImage.image = image;
        sharedImage.width = attributes.width;
        sharedImage.height = attributes.height;
        sharedImage.depth = attributes.depth;
        sharedImage.visual = attributes.visual;
        return image;
    }

    XImage* grabThroughSharedMemory (Display* display, Drawable drawable, int x, int y,
                                     const XWindowAttributes& attributes)
    {
        auto* image = sharedImageFor (display, attributes);

        if (image == nullptr || XShmGetImage (display, drawable, image, x, y, AllPlanes) == False)
            return nullptr;

        return image;
    }

    // Reads width x height pixels of the drawable at (x, y); shared tells whether the image is the
    // kept shared-memory one (not to be destroyed by the caller).
    XImage* grab (Display* display, Drawable drawable, int x, int y, const XWindowAttributes& attributes, bool& shared)
    {
        XImage* grabbed = nullptr;
        shared = sharedMemoryAvailable (display)
                  && (grabbed = grabThroughSharedMemory (display, drawable, x, y, attributes)) != nullptr;

        if (! shared)
            grabbed = XGetImage (display, drawable, x, y, (unsigned) attributes.width, (unsigned) attributes.height,
                                 AllPlanes, ZPixmap);

        return grabbed;
    }

    int maskShift (unsigned long mask)
    {
        int shift = 0;

        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return shift;
    }

    // The colour masks come from the window's visual: an image read from a pixmap carries none.
    void copyRows (const XImage& source, const Visual& visual, juce::Image& target)
    {
        const juce::Image::BitmapData pixels (target, juce::Image::BitmapData::writeOnly);
        const int width = target.getWidth();

        // The usual 24-bit visual: 32-bit pixels stored blue, green, red, unused, the framework's
        // RGB order, so each row is a straight copy of three bytes out of four.
        const bool blueGreenRed = source.bits_per_pixel == 32 && source.byte_order == LSBFirst
                                   && visual.red_mask == 0xff0000 && visual.green_mask == 0xff00
                                   && visual.blue_mask == 0xff && pixels.pixelStride == 3;

        const int redShift = maskShift (visual.red_mask);
        const int greenShift = maskShift (visual.green_mask);
        const int blueShift = maskShift (visual.blue_mask);

        for (int y = 0; y < target.getHeight(); ++y)
        {
            const auto* in = reinterpret_cast<const std::uint8_t*> (source.data) + (size_t) y * (size_t) source.bytes_per_line;
            auto* out = pixels.getLinePointer (y);

            if (blueGreenRed)
            {
                for (int x = 0; x < width; ++x)
                {
                    out[3 * x] = in[4 * x];
                    out[3 * x + 1] = in[4 * x + 1];
                    out[3 * x + 2] = in[4 * x + 2];
                }

                continue;
            }

            // Any other visual: read each pixel by its masks (rare; correctness over speed).
            for (int x = 0; x < width; ++x)
            {
                const auto value = XGetPixel (const_cast<XImage*> (&source), x, y);
                auto* pixel = out + x * pixels.pixelStride;
                pixel[0] = (std::uint8_t) ((value & visual.blue_mask) >> blueShift);
                pixel[1] = (std::uint8_t) ((value & visual.green_mask) >> greenShift);
                pixel[2] = (std::uint8_t) ((value & visual.red_mask) >> redShift);
            }
        }
    }
}

juce::Image captureWindow (void* window)
{
    const WorkScope capturing (WorkKind::capture);
    auto* display = captureDisplay();

    if (display == nullptr || window == nullptr)
        return {};

    const auto windowId = (::Window) (std::uintptr_t) window;
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display, windowId, &attributes) == 0
         || attributes.width <= 0 || attributes.height <= 0
         || attributes.map_state != IsViewable || attributes.visual == nullptr)
        return {};

    bool shared = false;
    XImage* grabbed = nullptr;

    // The window's own storage holds all of it, child windows and GL surfaces included. It is
    // named anew for every capture, since the server replaces it whenever the window is resized.
    if (windowId == redirectedWindow)
    {
        const auto pixmap = XCompositeNameWindowPixmap (display, windowId);
        // The storage includes the border; the client area starts inside it.
        grabbed = grab (display, pixmap, attributes.border_width, attributes.border_width, attributes, shared);
        XFreePixmap (display, pixmap);
    }

    // Without that storage, what the screen shows of the window.
    if (grabbed == nullptr)
        grabbed = grab (display, windowId, 0, 0, attributes, shared);

    if (grabbed == nullptr)
        return {};

    auto image = makeRgbImage (attributes.width, attributes.height, false);
    copyRows (*grabbed, *attributes.visual, image);

    if (! shared)
        XDestroyImage (grabbed);

    return image;
}

void prepareWindowCapture (void* window)
{
    auto* display = captureDisplay();

    if (display == nullptr || window == nullptr || ! compositeAvailable (display))
        return;

    // Automatic redirection: the server still shows the window as before, and also keeps its
    // content whole off-screen, for as long as this connection lives.
    const auto windowId = (::Window) (std::uintptr_t) window;
    XCompositeRedirectWindow (display, windowId, CompositeRedirectAutomatic);
    XSync (display, False);
    redirectedWindow = windowId;
}

} // namespace brelvana
