// Synthetic demo documents: a grey editor with solid-colour sprite bands, so a
// screenshot pixel tells which frame a part shows.
import { solidImage, stripImage, paintedImage, pngDataUrl } from './png.mjs';

export const BASE_RGB = [128, 128, 128];
export const FORMAT = 'brelvana-demo-v1';

/** Distinct colour for band k of part p of control c (never the base grey). */
export function bandColour(c, p, k) {
  return [(40 + 53 * k + 97 * c) % 200 + 20, (200 + 163 * k + 61 * p + 23 * c) % 200 + 30, (90 + 71 * k + 43 * c + 131 * p) % 200 + 10];
}

/** Controls of the standard test document; rects are in editor pixels. */
export const STANDARD_CONTROLS = [
  {
    name: 'Gain', frames: 12, discrete: false, start: 6,
    texts: Array.from({ length: 12 }, (_, k) => `${(-24 + k * 3).toFixed(1)} dB`),
    rects: [{ x: 10, y: 20, w: 20, h: 20 }, { x: 10, y: 60, w: 20, h: 20 }],
  },
  {
    name: 'Bypass', frames: 2, discrete: true, start: 0,
    texts: ['Off', 'On'],
    rects: [{ x: 60, y: 30, w: 20, h: 20 }],
  },
  {
    name: 'Mode', frames: 5, discrete: true, start: 2,
    texts: ['Sine', 'Triangle', 'Saw', 'Square', 'Noise'],
    rects: [{ x: 100, y: 24, w: 30, h: 30 }],
  },
  {
    name: 'Mix', frames: 64, discrete: false, start: 0,
    texts: Array.from({ length: 64 }, (_, k) => `${Math.round((k / 63) * 100)} %`),
    rects: [{ x: 150, y: 10, w: 40, h: 80 }],
  },
];

/**
 * Builds a document: { doc, controls, baseImage } where each control carries its
 * rects and colours[p][k] (the colour of part p at frame k). A control with
 * paint(p, k, x, y) => [r, g, b] gets painted bands instead (and no colours); `base`
 * paints the editor image the same way (solid BASE_RGB by default); `scale` is
 * written to the document when given.
 */
export function makeDemo({
  width = 200, height = 100, controls = STANDARD_CONTROLS, plugin = 'Test Synth', pluginVersion = '1.2.3', base = null, scale,
} = {}) {
  const seen = new Set([BASE_RGB.join()]);
  const described = controls.map((c, ci) => {
    if (c.paint) return { ...c, colours: null };
    const colours = c.rects.map((_, p) => Array.from({ length: c.frames }, (__, k) => {
      const rgb = bandColour(ci, p, k);
      if (rgb.some((v) => !Number.isInteger(v) || v < 0 || v > 255)) throw new Error(`bad test colour ${rgb}`);
      const key = rgb.join();
      if (seen.has(key)) throw new Error(`test colours collide: ${key}`);
      seen.add(key);
      return rgb;
    }));
    return { ...c, colours };
  });
  const baseImage = base ? paintedImage(width, height, base) : solidImage(width, height, BASE_RGB);
  const sprite = (c, r, p) => (c.paint
    ? paintedImage(r.w, r.h * c.frames, (x, y) => c.paint(p, Math.floor(y / r.h), x, y % r.h))
    : stripImage(r.w, r.h, c.colours[p]));
  const doc = {
    format: FORMAT,
    plugin,
    pluginVersion,
    width,
    height,
    base: pngDataUrl(baseImage),
    controls: described.map((c) => ({
      name: c.name,
      frames: c.frames,
      discrete: c.discrete,
      start: c.start,
      texts: c.texts,
      parts: c.rects.map((r, p) => ({
        x: r.x / width, y: r.y / height, w: r.w / width, h: r.h / height,
        sprite: pngDataUrl(sprite(c, r, p)),
      })),
    })),
  };
  if (scale !== undefined) doc.scale = scale;
  return { doc, controls: described, width, height, baseImage };
}
