/* Preloaded into the tool by scripts/bench.sh: counts the window captures (the X requests that
   read a window's pixels) and reports the count on standard error when the process ends. */

#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <stdio.h>

static long captures = 0;

Bool XShmGetImage (Display* display, Drawable drawable, XImage* image, int x, int y, unsigned long planes)
{
    static Bool (*real) (Display*, Drawable, XImage*, int, int, unsigned long) = NULL;

    if (real == NULL)
        real = (Bool (*) (Display*, Drawable, XImage*, int, int, unsigned long)) dlsym (RTLD_NEXT, "XShmGetImage");

    ++captures;
    return real (display, drawable, image, x, y, planes);
}

XImage* XGetImage (Display* display, Drawable drawable, int x, int y, unsigned int width, unsigned int height,
                   unsigned long planes, int format)
{
    static XImage* (*real) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = NULL;

    if (real == NULL)
        real = (XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int)) dlsym (RTLD_NEXT, "XGetImage");

    ++captures;
    return real (display, drawable, x, y, width, height, planes, format);
}

__attribute__ ((destructor)) static void reportCaptures (void)
{
    fprintf (stderr, "brelvana-bench: captures %ld\n", captures);
}
