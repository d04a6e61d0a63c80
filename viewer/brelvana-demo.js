/*
 * <brelvana-demo>: an interactive player for "brelvana-demo-v1" documents
 * (demo.json as written by brelvana-probe).
 *
 * Usage:
 *   <brelvana-demo src="demo.json"></brelvana-demo>
 * or from script:
 *   el.load(docObjectOrJsonText)   // returns a Promise<boolean>, never rejects
 *   el.document = docObject        // same as load()
 *
 * The file works as a classic <script> and as an ES module (index.js imports it).
 *
 * Styling: ::part(frame) is the editor and its note, ::part(stage) the editor alone.
 *
 * Attributes:
 *   src       URL of a demo.json to fetch (needs http(s); file:// pages cannot fetch)
 *   upscale   allow the editor to grow past its natural size with the container
 *   state     set by the element: "loading", "ready" or "error"
 *
 * Events (bubbling, composed):
 *   demo-ready   the document is shown; detail.problems lists controls left static
 *   demo-error   the document could not be shown; detail.message says why
 *   demo-change  a control moved or went back to rest; detail = { index, name, frame, text, resting }
 *
 * Until a control is first moved it "rests": its parts show the base image, the
 * editor with every parameter at its default, which the nearest probed frame
 * ("start") only approximates. Double-click returns a control to rest.
 *
 * Each part is drawn into a canvas whose pixel size equals one band of its
 * sprite, so the band is copied 1:1 and then scaled by CSS exactly like the
 * base image: neighbouring bands can never bleed in. A document's "scale" (device
 * pixels per editor pixel) only changes the natural CSS width.
 *
 * A part's rectangle may take in pixels of other controls. Where parts overlap, a
 * part draws only its own pixels, those its frames and the base image do not all
 * agree on, and the pointer works the control whose own pixels lie nearest.
 */
(() => {
  'use strict';

  if (typeof window === 'undefined' || !window.customElements) return;
  if (window.customElements.get('brelvana-demo')) return;

  const FORMAT = 'brelvana-demo-v1';
  /** Vertical drag distance (CSS px) that sweeps a control's whole range. */
  const DRAG_RANGE_PX = 200;
  const MIN_PX_PER_FRAME = 1;
  const MAX_PX_PER_FRAME = 24;
  /** Shift while dragging divides the speed by this. */
  const FINE_FACTOR = 4;
  /** Movement below this (CSS px) still counts as a click. */
  const CLICK_SLOP_PX = 3;
  /** Accumulated wheel delta (px) that counts as one notch for smooth wheels. */
  const WHEEL_NOTCH_PX = 50;
  /** Gap between a part and its value label (px). */
  const TIP_GAP_PX = 6;
  /** Tolerance for regions that touch the editor's edges. */
  const EDGE_EPSILON = 1e-6;
  /** Value label of a resting control whose start frame does not look like the base image. */
  const REST_TEXT = 'Default';
  /** Mean per-channel difference (0-255) below which the base and the start band count as the same picture. */
  const REST_MATCH_TOLERANCE = 1;
  /** Two pixels differ when a channel differs by more than this: the probe's own test, which noise stays under. */
  const PIXEL_TOLERANCE = 14;
  /** Chamfer steps (straight, diagonal) of the distance to a part's own pixels, in thirds of a pixel. */
  const CHAMFER_STRAIGHT = 3;
  const CHAMFER_DIAGONAL = 4;
  const FAR = 0xffff;

  // Click to select a step: on a stepped control with 3 to 24 frames, a click
  // picks the frame that stands out from the others where the click landed (the
  // lit segment of a selector, the lamp of a row of lamps).
  const STEP_CLICK_FRAMES = [3, 24];
  /** Radius (sprite px) of the patch around the click that is compared across frames. */
  const STEP_PATCH_RADIUS = 3;
  /**
   * Mean per-channel distance (0-255) from the median of all frames that counts as
   * standing out: lit and unlit states differ by far more, anti-aliasing by less.
   */
  const STEP_MIN_CONTRAST = 24;
  /** The winning frame must stand out at least this many times more than the runner-up. */
  const STEP_MARGIN = 2;
  /** A frame's spot must be at least this large (sprite px), bigger than a stray glyph fragment. */
  const STEP_MIN_SPOT_PX = 25;
  /** Share of the pixels owned inside a frame's spot that must be its own (digits share their place). */
  const STEP_PURITY = 0.9;
  /** Pixels sampled per part when mapping where each frame stands out (larger parts are strided). */
  const STEP_MAP_SAMPLES = 4096;

  const STYLE = `
:host { display: block; position: relative; font: 13px/1.35 system-ui, -apple-system, "Segoe UI", sans-serif; color: inherit; }
:host([hidden]) { display: none; }
[hidden] { display: none !important; }
.frame { position: relative; width: 100%; max-width: var(--bd-natural-width, none); margin-inline: auto; }
:host([upscale]) .frame { max-width: none; }
.stage { position: relative; width: 100%; aspect-ratio: var(--bd-aspect, auto); user-select: none; -webkit-user-select: none; -webkit-touch-callout: none; }
.base { position: absolute; inset: 0; width: 100%; height: 100%; display: block; pointer-events: none; }
.part { position: absolute; box-sizing: border-box; touch-action: none; cursor: ns-resize; outline: none; border-radius: 1px; -webkit-tap-highlight-color: transparent; }
.part[role="switch"] { cursor: pointer; }
.part canvas { display: block; width: 100%; height: 100%; pointer-events: none; }
.part[data-resting] canvas { visibility: hidden; }
.part:focus-visible { outline: 2px solid #2f8cff; outline-offset: 2px; box-shadow: 0 0 0 5px rgba(255, 255, 255, 0.55); z-index: 1; }
.tip { position: absolute; left: 0; top: 0; z-index: 3; pointer-events: none; white-space: nowrap;
       background: rgba(18, 18, 22, 0.92); color: #fff; padding: 3px 8px; border-radius: 4px;
       box-shadow: 0 1px 4px rgba(0, 0, 0, 0.35); font-size: 12px; }
.tip-name { opacity: 0.72; margin-right: 0.5em; }
.tip-text { font-weight: 600; font-variant-numeric: tabular-nums; }
.note { margin: 0.5em 0 0; font-size: 12px; opacity: 0.75; }
.message { box-sizing: border-box; max-width: 40em; margin: 1em auto; padding: 0.9em 1.1em; border: 1px solid #d9534f;
           border-radius: 6px; background: #fdf1f0; color: #7a1f1b; }
.message strong { display: block; margin-bottom: 0.25em; }
.loading { padding: 1em; opacity: 0.7; text-align: center; }
`;

  /** A problem with the document as a whole; its message is shown to the user. */
  class DemoError extends Error {}

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const isFiniteNumber = (v) => typeof v === 'number' && Number.isFinite(v);
  const isPositive = (v) => isFiniteNumber(v) && v > 0;
  const isImageData = (v) => typeof v === 'string' && v.trim() !== '';
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

  /** Checks the document as a whole; throws DemoError when it cannot be shown at all. */
  function checkDocument(doc) {
    if (!isObject(doc)) throw new DemoError('The demo document is not a JSON object.');
    if (!('format' in doc)) throw new DemoError('The demo document has no "format" member.');
    if (doc.format !== FORMAT) {
      throw new DemoError(`Unsupported demo format ${JSON.stringify(doc.format)} (expected "${FORMAT}").`);
    }
    if (!isPositive(doc.width) || !isPositive(doc.height)) {
      throw new DemoError('The demo document has no valid "width" and "height".');
    }
    if (!isImageData(doc.base)) throw new DemoError('The demo document has no editor image ("base").');
    if (doc.controls !== undefined && !Array.isArray(doc.controls)) {
      throw new DemoError('The demo document\'s "controls" is not a list.');
    }
    if (doc.scale !== undefined && !isPositive(doc.scale)) {
      throw new DemoError('The demo document\'s "scale" is not a positive number.');
    }
    return {
      plugin: typeof doc.plugin === 'string' ? doc.plugin : '',
      version: typeof doc.pluginVersion === 'string' ? doc.pluginVersion : '',
      width: doc.width,
      height: doc.height,
      scale: doc.scale === undefined ? 1 : doc.scale,
      base: doc.base,
      controls: doc.controls || [],
    };
  }

  /** Checks one control's description; returns a reason string when it must stay static. */
  function checkControl(raw) {
    if (!isObject(raw)) return 'it is not an object';
    const f = raw.frames;
    if (!Number.isInteger(f) || f < 1) return '"frames" is not a whole number of at least 1';
    if (!Array.isArray(raw.texts) || raw.texts.length < f) return `"texts" has fewer than ${f} entries`;
    if (!Number.isInteger(raw.start) || raw.start < 0 || raw.start >= f) return '"start" is missing or out of range';
    if (!Array.isArray(raw.parts) || raw.parts.length === 0) return 'it has no parts';
    for (const p of raw.parts) {
      if (!isObject(p)) return 'a part is not an object';
      if (![p.x, p.y].every(isFiniteNumber) || ![p.w, p.h].every(isPositive)) return 'a part has no valid x, y, w, h';
      if (p.x < 0 || p.y < 0 || p.x + p.w > 1 + EDGE_EPSILON || p.y + p.h > 1 + EDGE_EPSILON) {
        return 'a part lies outside the editor';
      }
      if (!isImageData(p.sprite)) return 'a part has no sprite';
    }
    return null;
  }

  /** Loads and decodes an image; rejects when it is broken or empty. */
  function loadImage(src) {
    const img = new Image();
    img.decoding = 'async';
    img.src = src;
    return img.decode().then(() => {
      if (!img.naturalWidth || !img.naturalHeight) throw new Error('empty image');
      return img;
    });
  }

  /**
   * Turns a raw control into a playable one, loading its sprites.
   * Resolves to { control } or { problem }; never rejects.
   */
  async function prepareControl(raw, index) {
    const label = isObject(raw) && typeof raw.name === 'string' && raw.name !== '' ? raw.name : `Control ${index + 1}`;
    const reason = checkControl(raw);
    if (reason) return { problem: { index, name: label, reason } };
    const frames = raw.frames;
    let images;
    try {
      images = await Promise.all(raw.parts.map((p) => loadImage(p.sprite)));
    } catch (e) {
      return { problem: { index, name: label, reason: 'a sprite image could not be loaded' } };
    }
    for (const img of images) {
      if (img.naturalHeight % frames !== 0) {
        return { problem: { index, name: label, reason: `a sprite's height (${img.naturalHeight}) is not a multiple of ${frames} frames` } };
      }
    }
    return {
      control: {
        index,
        name: label,
        frames,
        discrete: raw.discrete === true,
        toggle: raw.discrete === true && frames === 2,
        start: raw.start,
        texts: raw.texts.slice(0, frames).map((t) => (t == null ? '' : String(t))),
        frame: raw.start,
        resting: true,
        restText: '',
        stepMaps: undefined, // where each frame stands out, worked out on the first click
        parts: raw.parts.map((p, i) => ({
          x: p.x, y: p.y, w: p.w, h: p.h,
          image: images[i],
          overlaps: false,  // whether its rectangle overlaps another part's
          clipped: false,   // whether its own pixels have been worked out (see clipPart)
          drawn: images[i], // the strip the part draws from: once clipped, its own pixels only
          distance: null,   // once clipped, thirds of a band pixel to the nearest own pixel
          bandWidth: images[i].naturalWidth,
          bandHeight: images[i].naturalHeight / frames,
          element: null,
          context: null,
          ref: null,
        })),
      },
    };
  }

  /** Frames moved per arrow key / per wheel notch / per page key. */
  function steps(frames) {
    const span = Math.max(1, frames - 1);
    return {
      small: 1,
      wheel: Math.max(1, Math.round(span / 40)),
      big: Math.min(span, Math.max(2, Math.round(span / 8))),
    };
  }

  function pxPerFrame(frames) {
    return clamp(DRAG_RANGE_PX / Math.max(1, frames - 1), MIN_PX_PER_FRAME, MAX_PX_PER_FRAME);
  }

  /** RGBA bytes of an image region drawn at w x h; throws when the image came from another origin. */
  function readPixels(img, sx, sy, sw, sh, w = sw, h = sh) {
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const g = canvas.getContext('2d', { willReadFrequently: true });
    g.drawImage(img, sx, sy, sw, sh, 0, 0, w, h);
    return g.getImageData(0, 0, w, h).data;
  }

  /** The base image under a part, at the size of one of its bands. */
  function baseUnder(p, base) {
    const sx = Math.round(p.x * base.naturalWidth);
    const sy = Math.round(p.y * base.naturalHeight);
    const sw = Math.max(1, Math.round(p.w * base.naturalWidth));
    const sh = Math.max(1, Math.round(p.h * base.naturalHeight));
    return readPixels(base, sx, sy, sw, sh, p.bandWidth, p.bandHeight);
  }

  /**
   * Whether the base image under every part looks like the start band: then a
   * resting control may show the start frame's text, else that text would name a
   * value the picture does not show.
   */
  function restLooksLikeStart(ctl, base) {
    try {
      for (const p of ctl.parts) {
        const rest = baseUnder(p, base);
        const band = readPixels(p.image, 0, ctl.start * p.bandHeight, p.bandWidth, p.bandHeight);
        let sum = 0;
        for (let i = 0; i < rest.length; i += 4) {
          sum += Math.abs(rest[i] - band[i]) + Math.abs(rest[i + 1] - band[i + 1]) + Math.abs(rest[i + 2] - band[i + 2]);
        }
        if (sum / (p.bandWidth * p.bandHeight * 3) > REST_MATCH_TOLERANCE) return false;
      }
      return true;
    } catch (e) {
      return true; // pixels not readable: keep the start frame's text
    }
  }

  /**
   * A part's own pixels: 1 where its frames and the base image under it do not all
   * agree. The others look the same whatever the control's value; they show the
   * background, or another control caught in the part's rectangle at its default.
   * Also gives the strip's pixels, read on the way.
   */
  function ownPixels(part, frames, base) {
    const n = part.bandWidth * part.bandHeight;
    const strip = readPixels(part.image, 0, 0, part.bandWidth, part.bandHeight * frames);
    const rest = baseUnder(part, base);
    const lo = new Uint8Array(n * 3);
    const hi = new Uint8Array(n * 3);
    for (let i = 0, c = 0; i < n * 4; i += 4, c += 3) {
      lo[c] = hi[c] = rest[i];
      lo[c + 1] = hi[c + 1] = rest[i + 1];
      lo[c + 2] = hi[c + 2] = rest[i + 2];
    }
    for (let k = 0; k < frames; k++) {
      for (let i = 0, o = k * n * 4, c = 0; i < n; i++, o += 4, c += 3) {
        for (let ch = 0; ch < 3; ch++) {
          const v = strip[o + ch];
          if (v < lo[c + ch]) lo[c + ch] = v;
          else if (v > hi[c + ch]) hi[c + ch] = v;
        }
      }
    }
    const own = new Uint8Array(n);
    for (let i = 0, c = 0; i < n; i++, c += 3) {
      own[i] = hi[c] - lo[c] > PIXEL_TOLERANCE || hi[c + 1] - lo[c + 1] > PIXEL_TOLERANCE || hi[c + 2] - lo[c + 2] > PIXEL_TOLERANCE ? 1 : 0;
    }
    return { own, strip };
  }

  /** The strip with every pixel that is not the part's own made transparent, as a canvas. */
  function clipStrip(part, frames, own, strip) {
    const n = part.bandWidth * part.bandHeight;
    for (let k = 0; k < frames; k++) {
      for (let i = 0, a = k * n * 4 + 3; i < n; i++, a += 4) if (!own[i]) strip[a] = 0;
    }
    const canvas = document.createElement('canvas');
    canvas.width = part.bandWidth;
    canvas.height = part.bandHeight * frames;
    canvas.getContext('2d').putImageData(new ImageData(strip, part.bandWidth, part.bandHeight * frames), 0, 0);
    return canvas;
  }

  /** For every pixel of a w x h band, the chamfer distance to the nearest own pixel (FAR when there is none). */
  function distanceToOwn(own, w, h) {
    const d = new Uint16Array(w * h);
    for (let i = 0; i < d.length; i++) d[i] = own[i] ? 0 : FAR;
    const relax = (i, j, step) => { if (d[j] + step < d[i]) d[i] = d[j] + step; };
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = y * w + x;
        if (x > 0) relax(i, i - 1, CHAMFER_STRAIGHT);
        if (y > 0) {
          relax(i, i - w, CHAMFER_STRAIGHT);
          if (x > 0) relax(i, i - w - 1, CHAMFER_DIAGONAL);
          if (x < w - 1) relax(i, i - w + 1, CHAMFER_DIAGONAL);
        }
      }
    }
    for (let y = h - 1; y >= 0; y--) {
      for (let x = w - 1; x >= 0; x--) {
        const i = y * w + x;
        if (x < w - 1) relax(i, i + 1, CHAMFER_STRAIGHT);
        if (y < h - 1) {
          relax(i, i + w, CHAMFER_STRAIGHT);
          if (x < w - 1) relax(i, i + w + 1, CHAMFER_DIAGONAL);
          if (x > 0) relax(i, i + w - 1, CHAMFER_DIAGONAL);
        }
      }
    }
    return d;
  }

  const overlap = (a, b) => a.x < b.x + b.w - EDGE_EPSILON && b.x < a.x + a.w - EDGE_EPSILON
    && a.y < b.y + b.h - EDGE_EPSILON && b.y < a.y + a.h - EDGE_EPSILON;

  /** Notes which parts overlap another part. One that overlaps nothing draws its whole band: what it would leave out is the base it covers. */
  function markOverlappingParts(controls) {
    const all = controls.flatMap((ctl) => ctl.parts);
    for (const part of all) part.overlaps = all.some((other) => other !== part && overlap(part, other));
  }

  /**
   * The first time a part that overlaps another is drawn or pointed at, works out
   * its own pixels: from then on it draws only them, and knows how far each of its
   * pixels lies from them. Done then rather than on loading, which stays as quick.
   */
  function clipPart(part, frames, base) {
    if (!part.overlaps || part.clipped) return;
    part.clipped = true;
    try {
      const { own, strip } = ownPixels(part, frames, base);
      part.drawn = clipStrip(part, frames, own, strip);
      part.distance = distanceToOwn(own, part.bandWidth, part.bandHeight);
    } catch (e) {
      // Pixels from another origin cannot be read: the part draws its whole band, as before.
    }
  }

  /** Each frame's mean per-channel distance from the median of all frames at sprite pixel (x, y), into out. */
  function deviations(map, x, y, out) {
    const { data, bw, bh, frames, values, sorted } = map;
    out.fill(0);
    for (let ch = 0; ch < 3; ch++) {
      // Insertion sort: at most 24 values, and cheaper than a sort call per pixel.
      for (let k = 0; k < frames; k++) {
        const v = data[((k * bh + y) * bw + x) * 4 + ch];
        values[k] = v;
        let j = k;
        for (; j > 0 && sorted[j - 1] > v; j--) sorted[j] = sorted[j - 1];
        sorted[j] = v;
      }
      const half = frames >> 1;
      const median = frames % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
      for (let k = 0; k < frames; k++) out[k] += Math.abs(values[k] - median) / 3;
    }
  }

  /** The frame that clearly stands out in dev (far enough from the median, well ahead of the rest), or -1. */
  function clearWinner(dev) {
    let w = -1;
    let best = -Infinity;
    let second = 0;
    for (let k = 0; k < dev.length; k++) {
      if (dev[k] > best) {
        if (w >= 0) second = best;
        best = dev[k];
        w = k;
      } else if (dev[k] > second) {
        second = dev[k];
      }
    }
    return best >= STEP_MIN_CONTRAST && best >= STEP_MARGIN * second ? w : -1;
  }

  /**
   * Maps where each frame of one part stands out. The per-pixel median of all
   * bands stands for "the control showing some other step"; a frame owns a
   * pixel where it alone differs clearly from it. A frame's spot is the box
   * around its pixels, kept only when it is large enough and hardly any other
   * frame owns pixels inside it: a lit segment or lamp qualifies, a digit that
   * shares its place with the other digits does not.
   */
  function mapPart(part, frames) {
    const bw = part.bandWidth;
    const bh = part.bandHeight;
    const map = {
      data: readPixels(part.image, 0, 0, bw, bh * frames),
      bw, bh, frames,
      values: new Uint8Array(frames),
      sorted: new Uint8Array(frames),
      spots: [],
    };
    const stride = Math.max(1, Math.ceil(Math.sqrt((bw * bh) / STEP_MAP_SAMPLES)));
    const gw = Math.ceil(bw / stride);
    const gh = Math.ceil(bh / stride);
    const owner = new Int8Array(gw * gh);
    const dev = new Float64Array(frames);
    const boxes = Array.from({ length: frames }, () => ({ n: 0, x0: gw, y0: gh, x1: -1, y1: -1 }));
    for (let gy = 0; gy < gh; gy++) {
      for (let gx = 0; gx < gw; gx++) {
        deviations(map, gx * stride, gy * stride, dev);
        const w = clearWinner(dev);
        owner[gy * gw + gx] = w;
        if (w < 0) continue;
        const b = boxes[w];
        b.n++;
        b.x0 = Math.min(b.x0, gx); b.x1 = Math.max(b.x1, gx);
        b.y0 = Math.min(b.y0, gy); b.y1 = Math.max(b.y1, gy);
      }
    }
    boxes.forEach((b, k) => {
      map.spots[k] = null;
      if (b.n * stride * stride < STEP_MIN_SPOT_PX) return;
      let owned = 0;
      for (let gy = b.y0; gy <= b.y1; gy++) {
        for (let gx = b.x0; gx <= b.x1; gx++) if (owner[gy * gw + gx] >= 0) owned++;
      }
      if (b.n / owned < STEP_PURITY) return;
      const slack = STEP_PATCH_RADIUS + stride;
      map.spots[k] = { x0: b.x0 * stride - slack, y0: b.y0 * stride - slack, x1: b.x1 * stride + slack, y1: b.y1 * stride + slack };
    });
    return map;
  }

  /**
   * The frame whose picture stands out in the patch around sprite point (x, y):
   * largest mean distance from the median, clearly ahead of the runner-up, and
   * the point inside that frame's spot. -1 when no frame clearly does.
   */
  function pickStep(map, x, y) {
    const cx = clamp(Math.floor(x), 0, map.bw - 1);
    const cy = clamp(Math.floor(y), 0, map.bh - 1);
    const r = STEP_PATCH_RADIUS;
    const dev = new Float64Array(map.frames);
    const total = new Float64Array(map.frames);
    let n = 0;
    for (let py = Math.max(0, cy - r); py <= Math.min(map.bh - 1, cy + r); py++) {
      for (let px = Math.max(0, cx - r); px <= Math.min(map.bw - 1, cx + r); px++) {
        if ((px - cx) ** 2 + (py - cy) ** 2 > r * r) continue;
        deviations(map, px, py, dev);
        for (let k = 0; k < map.frames; k++) total[k] += dev[k];
        n++;
      }
    }
    for (let k = 0; k < map.frames; k++) total[k] /= n;
    const w = clearWinner(total);
    const spot = w >= 0 ? map.spots[w] : null;
    if (!spot || cx < spot.x0 || cx > spot.x1 || cy < spot.y0 || cy > spot.y1) return -1;
    return w;
  }

  class BrelvanaDemo extends HTMLElement {
    static get observedAttributes() { return ['src']; }

    constructor() {
      super();
      this._token = 0;
      this._doc = null;
      this._info = null;
      this._controls = [];   // by document index; null for static controls
      this._base = null;     // the editor image, once shown
      this._problems = [];
      this._drag = null;     // { ctl, part, partIndex, id, x0, y0, f0, moved, fine }
      this._hover = null;    // { ctl, part, partIndex }: the part the pointer works, see _pointed
      this._hoverNode = null; // the part element under the pointer
      this._focus = null;    // { ctl, part, partIndex }
      this._wheel = { acc: 0 };
      this._srcLoaded = null;

      const root = this.attachShadow({ mode: 'open' });
      const style = document.createElement('style');
      style.textContent = STYLE;
      this._frame = el('div', 'frame');
      this._frame.setAttribute('part', 'frame');
      this._stage = el('div', 'stage');
      this._stage.setAttribute('part', 'stage');
      this._frame.append(this._stage);
      this._note = el('p', 'note');
      this._note.hidden = true;
      this._frame.append(this._note);
      this._frame.hidden = true;
      this._message = el('div', 'message');
      this._message.setAttribute('role', 'alert');
      this._message.hidden = true;
      this._loading = el('div', 'loading');
      this._loading.textContent = 'Loading demo\u2026';
      this._loading.hidden = true;
      root.append(style, this._loading, this._message, this._frame);
    }

    connectedCallback() {
      // A value assigned before the element was defined shadows the accessor; re-apply it.
      if (Object.prototype.hasOwnProperty.call(this, 'document')) {
        const v = this.document;
        delete this.document;
        this.document = v;
      }
      const src = this.getAttribute('src');
      if (src && src !== this._srcLoaded && this.state !== 'loading') this._loadSrc(src);
    }

    attributeChangedCallback(name, oldValue, value) {
      if (name === 'src' && value && value !== oldValue && this.isConnected) this._loadSrc(value);
    }

    get src() { return this.getAttribute('src') || ''; }
    set src(v) { this.setAttribute('src', v); }

    get upscale() { return this.hasAttribute('upscale'); }
    set upscale(v) { this.toggleAttribute('upscale', !!v); }

    /** The document object last handed over (or fetched). */
    get document() { return this._doc; }
    set document(doc) { this.load(doc); }

    /** "loading", "ready", "error" or "" before anything was loaded. */
    get state() { return this.getAttribute('state') || ''; }

    /** Controls left static, as [{ index, name, reason }]. */
    get problems() { return this._problems.map((p) => ({ ...p })); }

    /**
     * The current frame of a control (by document index or name), or null if it is
     * static/unknown. A resting control reports its start frame.
     */
    getFrame(which) {
      const ctl = this._find(which);
      return ctl ? ctl.frame : null;
    }

    /** Moves a control (by document index or name) to a frame, ending its rest; returns the frame shown, or null. */
    setFrame(which, frame) {
      const ctl = this._find(which);
      if (!ctl || !Number.isFinite(frame)) return null;
      this._set(ctl, Math.round(frame), true);
      return ctl.frame;
    }

    /** Whether a control (by document index or name) shows the editor at rest; null if it is static/unknown. */
    isResting(which) {
      const ctl = this._find(which);
      return ctl ? ctl.resting : null;
    }

    /** Returns a control (by document index or name), or every control when none is named, to rest. */
    reset(which) {
      const list = which === undefined ? this._controls : [this._find(which)];
      for (const ctl of list) if (ctl) this._rest(ctl);
    }

    /** Shows a document (object or JSON text). Resolves true when shown, false on error. */
    load(doc) {
      const token = ++this._token;
      this._srcLoaded = null;
      return this._show(token, () => doc);
    }

    _loadSrc(url) {
      const token = ++this._token;
      this._srcLoaded = url;
      return this._show(token, async () => {
        let res;
        try {
          res = await fetch(url);
        } catch (e) {
          const hint = location.protocol === 'file:' ? ' Pages opened from file:// cannot fetch; embed the document with make-demo-html.mjs.' : '';
          throw new DemoError(`The demo document ${url} could not be fetched.${hint}`);
        }
        if (!res.ok) throw new DemoError(`The demo document ${url} could not be fetched (HTTP ${res.status}).`);
        return res.text();
      });
    }

    async _show(token, getDoc) {
      this._setState('loading');
      this._message.hidden = true;
      this._loading.hidden = false;
      try {
        let doc = await getDoc();
        if (typeof doc === 'string') {
          try {
            doc = JSON.parse(doc.replace(/^\uFEFF/, ''));
          } catch (e) {
            throw new DemoError(`The demo document is not valid JSON (${e.message}).`);
          }
        }
        const info = checkDocument(doc);
        let base;
        try {
          base = await loadImage(info.base);
        } catch (e) {
          throw new DemoError('The editor image ("base") could not be loaded.');
        }
        const prepared = await Promise.all(info.controls.map((raw, i) => prepareControl(raw, i)));
        if (token !== this._token) return false;
        this._doc = doc;
        this._build(info, base, prepared);
        this._loading.hidden = true;
        this._setState('ready');
        this._emit('demo-ready', { problems: this.problems });
        return true;
      } catch (err) {
        if (token !== this._token) return false;
        const message = err instanceof DemoError ? err.message : `Unexpected problem: ${err && err.message ? err.message : err}`;
        this._showError(message);
        return false;
      }
    }

    _showError(message) {
      this._clearStage();
      this._frame.hidden = true;
      this._loading.hidden = true;
      this._message.replaceChildren();
      const head = document.createElement('strong');
      head.textContent = 'This plug-in demo cannot be shown.';
      this._message.append(head, document.createTextNode(message));
      this._message.hidden = false;
      this._setState('error');
      this._emit('demo-error', { message });
    }

    _clearStage() {
      this._stage.replaceChildren();
      this._controls = [];
      this._problems = [];
      this._drag = this._hover = this._hoverNode = this._focus = null;
      this._tip = null;
    }

    _build(info, base, prepared) {
      this._clearStage();
      this._info = info;
      if (base.naturalWidth !== info.width || base.naturalHeight !== info.height) {
        console.warn(`brelvana-demo: base image is ${base.naturalWidth}x${base.naturalHeight}, document says ${info.width}x${info.height}`);
      }
      // The images stay at full density: a document captured at 2x shows at half its pixel width.
      this._frame.style.setProperty('--bd-natural-width', `${info.width / info.scale}px`);
      this._frame.style.setProperty('--bd-aspect', `${info.width} / ${info.height}`);
      base.className = 'base';
      base.alt = info.plugin ? `${info.plugin} editor` : 'Plug-in editor';
      base.draggable = false;
      this._stage.append(base);

      for (const item of prepared) {
        if (item.problem) {
          this._problems.push(item.problem);
          this._controls.push(null);
          console.warn(`brelvana-demo: control "${item.problem.name}" stays static: ${item.problem.reason}`);
          continue;
        }
        const ctl = item.control;
        ctl.restText = restLooksLikeStart(ctl, base) ? ctl.texts[ctl.start] : REST_TEXT;
        this._controls.push(ctl);
      }
      const live = this._controls.filter(Boolean);
      markOverlappingParts(live);
      this._base = base;
      for (const ctl of live) {
        for (const part of ctl.parts) this._stage.append(this._makePart(ctl, part));
        this._render(ctl);
      }

      this._tip = el('div', 'tip');
      this._tip.hidden = true;
      this._tip.setAttribute('aria-hidden', 'true');
      this._tipName = el('span', 'tip-name');
      this._tipText = el('span', 'tip-text');
      this._tip.append(this._tipName, this._tipText);
      this._stage.append(this._tip);

      if (this._problems.length) {
        const names = this._problems.map((p) => `${p.name} (${p.reason})`).join('; ');
        this._note.textContent = `${this._problems.length === 1 ? 'One control' : `${this._problems.length} controls`} cannot move in this demo: ${names}.`;
        this._note.hidden = false;
      } else {
        this._note.hidden = true;
      }
      this._frame.hidden = false;
    }

    _makePart(ctl, part) {
      const node = el('div', 'part');
      node.tabIndex = 0;
      node.dataset.control = String(ctl.index);
      node.style.left = `${part.x * 100}%`;
      node.style.top = `${part.y * 100}%`;
      node.style.width = `${part.w * 100}%`;
      node.style.height = `${part.h * 100}%`;
      node.setAttribute('aria-label', ctl.name);
      if (ctl.toggle) {
        node.setAttribute('role', 'switch');
      } else {
        node.setAttribute('role', 'slider');
        node.setAttribute('aria-orientation', 'vertical');
        node.setAttribute('aria-valuemin', '0');
        node.setAttribute('aria-valuemax', String(ctl.frames - 1));
      }
      const canvas = document.createElement('canvas');
      canvas.width = part.bandWidth;
      canvas.height = part.bandHeight;
      node.append(canvas);
      part.element = node;
      part.context = canvas.getContext('2d');

      const ref = { ctl, part: node, partIndex: ctl.parts.indexOf(part) };
      part.ref = ref;
      node.addEventListener('pointerdown', (e) => this._onPointerDown(e, this._pointed(e, ref)));
      node.addEventListener('pointermove', (e) => this._onPointerMove(e, ref));
      node.addEventListener('pointerup', (e) => this._onPointerEnd(e, true));
      node.addEventListener('pointercancel', (e) => this._onPointerEnd(e, false));
      node.addEventListener('lostpointercapture', (e) => this._onPointerEnd(e, false));
      node.addEventListener('pointerenter', (e) => this._onHover(e, ref));
      node.addEventListener('pointerleave', () => { if (this._hoverNode === node) this._hover = this._hoverNode = null; this._updateTip(); });
      node.addEventListener('focus', () => { this._focus = ref; this._updateTip(); });
      node.addEventListener('blur', () => { if (this._focus && this._focus.part === node) this._focus = null; this._updateTip(); });
      node.addEventListener('wheel', (e) => this._onWheel(e, this._pointed(e, ref)), { passive: false });
      node.addEventListener('keydown', (e) => this._onKey(e, ref));
      node.addEventListener('dblclick', (e) => { e.preventDefault(); this._rest(this._pointed(e, ref).ctl); });
      node.addEventListener('contextmenu', (e) => { if (this._drag) e.preventDefault(); });
      return node;
    }

    _onPointerDown(e, ref) {
      if (e.pointerType === 'mouse' && e.button !== 0) return;
      if (this._drag) return;
      e.preventDefault();
      // Keyboard input reaches the control after a touch; the ring is for keyboard focus only.
      ref.part.focus({ preventScroll: true, focusVisible: false });
      try { ref.part.setPointerCapture(e.pointerId); } catch (err) { /* pointer already gone */ }
      this._drag = { ...ref, id: e.pointerId, x0: e.clientX, y0: e.clientY, f0: ref.ctl.frame, moved: false, fine: e.shiftKey };
      this._updateTip();
    }

    /**
     * The part a pointer event at a part works on. Where parts overlap, that is the
     * one whose own pixels lie nearest, so a control caught inside another's
     * rectangle can still be taken; the part under the pointer keeps a tie.
     */
    _pointed(e, ref) {
      const under = ref.ctl.parts[ref.partIndex];
      if (!under.overlaps) return ref;
      let best = ref;
      let bestDistance = Infinity;
      for (const ctl of this._controls) {
        if (!ctl) continue;
        for (const p of ctl.parts) {
          if (!p.overlaps) continue;
          const r = p.element.getBoundingClientRect();
          if (e.clientX < r.left || e.clientX >= r.right || e.clientY < r.top || e.clientY >= r.bottom) continue;
          clipPart(p, ctl.frames, this._base);
          if (!p.distance) continue;
          const x = clamp(Math.floor(((e.clientX - r.left) / r.width) * p.bandWidth), 0, p.bandWidth - 1);
          const y = clamp(Math.floor(((e.clientY - r.top) / r.height) * p.bandHeight), 0, p.bandHeight - 1);
          // In CSS px, so that parts of different densities compare alike.
          const distance = (p.distance[y * p.bandWidth + x] / CHAMFER_STRAIGHT) * (r.width / p.bandWidth);
          if (distance < bestDistance || (distance === bestDistance && p === under)) {
            best = p.ref;
            bestDistance = distance;
          }
        }
      }
      return best;
    }

    _onHover(e, ref) {
      this._hoverNode = ref.part;
      this._hover = this._pointed(e, ref);
      this._updateTip();
    }

    _onPointerMove(e, ref) {
      const d = this._drag;
      if (!d && this._hoverNode === ref.part && ref.ctl.parts[ref.partIndex].overlaps) {
        const pointed = this._pointed(e, ref);
        if (pointed !== this._hover) {
          this._hover = pointed;
          this._updateTip();
        }
      }
      if (!d || e.pointerId !== d.id) return;
      if (e.shiftKey !== d.fine) {
        // Switching speed mid-drag: continue from where the control is now.
        d.fine = e.shiftKey;
        d.y0 = e.clientY;
        d.f0 = d.ctl.frame;
      }
      const dy = d.y0 - e.clientY; // up is positive
      if (!d.moved && Math.abs(dy) < CLICK_SLOP_PX) return;
      d.moved = true;
      const ppf = pxPerFrame(d.ctl.frames) * (d.fine ? FINE_FACTOR : 1);
      this._set(d.ctl, d.f0 + Math.trunc(dy / ppf));
    }

    _onPointerEnd(e, released) {
      const d = this._drag;
      if (!d || e.pointerId !== d.id) return;
      this._drag = null;
      if (released && !d.moved) {
        if (d.ctl.toggle) {
          this._set(d.ctl, 1 - d.ctl.frame);
        } else {
          const f = this._stepAt(d);
          if (f >= 0) this._set(d.ctl, f, true);
        }
      }
      if (d.part.hasPointerCapture && d.part.hasPointerCapture(e.pointerId)) {
        try { d.part.releasePointerCapture(e.pointerId); } catch (err) { /* already released */ }
      }
      this._updateTip();
    }

    _onWheel(e, ref) {
      e.preventDefault();
      let dy = e.deltaY;
      if (e.deltaMode === 1) dy *= 33;        // lines
      else if (e.deltaMode === 2) dy *= 400;  // pages
      if (!dy) return;
      let notches;
      if (Math.abs(dy) >= WHEEL_NOTCH_PX) {
        // A mouse wheel click: one notch whatever its size on this platform.
        this._wheel.acc = 0;
        notches = -Math.sign(dy);
      } else {
        // Small deltas (touchpads) add up; a new control or a reversal starts afresh.
        if (this._wheel.ctl !== ref.ctl || Math.sign(this._wheel.acc) === -Math.sign(dy)) this._wheel.acc = 0;
        this._wheel.acc += dy;
        notches = -Math.trunc(this._wheel.acc / WHEEL_NOTCH_PX);
        this._wheel.acc += notches * WHEEL_NOTCH_PX;
      }
      this._wheel.ctl = ref.ctl;
      if (!notches) return;
      const step = e.shiftKey ? 1 : steps(ref.ctl.frames).wheel;
      this._set(ref.ctl, ref.ctl.frame + notches * step);
    }

    _onKey(e, ref) {
      if (e.altKey || e.ctrlKey || e.metaKey) return;
      const ctl = ref.ctl;
      const s = steps(ctl.frames);
      let target = null;
      switch (e.key) {
        case 'ArrowUp': case 'ArrowRight': target = ctl.frame + s.small; break;
        case 'ArrowDown': case 'ArrowLeft': target = ctl.frame - s.small; break;
        case 'PageUp': target = ctl.frame + s.big; break;
        case 'PageDown': target = ctl.frame - s.big; break;
        case 'Home': target = 0; break;
        case 'End': target = ctl.frames - 1; break;
        case ' ': case 'Enter':
          if (ctl.toggle) target = 1 - ctl.frame;
          break;
        default: break;
      }
      if (target === null) return;
      e.preventDefault();
      this._set(ctl, target);
    }

    /**
     * Shows a frame. A resting control stays at rest when asked for its start
     * frame by a relative move (a drag that has not gone a whole frame yet), but
     * leaves it when the frame is chosen outright (force).
     */
    _set(ctl, frame, force = false) {
      const f = clamp(Math.round(frame), 0, ctl.frames - 1);
      if (f === ctl.frame && !(force && ctl.resting)) return;
      ctl.frame = f;
      ctl.resting = false;
      this._changed(ctl);
    }

    /** Returns a control to rest: the base image shows through its parts again. */
    _rest(ctl) {
      if (ctl.resting) return;
      ctl.frame = ctl.start;
      ctl.resting = true;
      this._changed(ctl);
    }

    _changed(ctl) {
      this._render(ctl);
      this._updateTip();
      this._emit('demo-change', { index: ctl.index, name: ctl.name, frame: ctl.frame, text: textOf(ctl), resting: ctl.resting });
    }

    /**
     * The step a click without movement selects on a stepped control, or -1. The
     * map of where each frame stands out is made on the first such click.
     */
    _stepAt(d) {
      const ctl = d.ctl;
      if (!ctl.discrete || ctl.frames < STEP_CLICK_FRAMES[0] || ctl.frames > STEP_CLICK_FRAMES[1]) return -1;
      if (ctl.stepMaps === undefined) {
        try {
          ctl.stepMaps = ctl.parts.map((p) => mapPart(p, ctl.frames));
        } catch (e) {
          ctl.stepMaps = null; // sprites from another origin cannot be read: clicks do nothing, as before
        }
      }
      if (!ctl.stepMaps) return -1;
      const part = ctl.parts[d.partIndex];
      const r = d.part.getBoundingClientRect();
      if (!r.width || !r.height) return -1;
      const x = ((d.x0 - r.left) / r.width) * part.bandWidth;
      const y = ((d.y0 - r.top) / r.height) * part.bandHeight;
      return pickStep(ctl.stepMaps[d.partIndex], x, y);
    }

    /** Draws the current band of every part of a control (hidden while it rests) and updates its ARIA state. */
    _render(ctl) {
      const f = ctl.frame;
      for (const p of ctl.parts) {
        if (!ctl.resting) clipPart(p, ctl.frames, this._base);
        p.context.clearRect(0, 0, p.bandWidth, p.bandHeight);
        p.context.drawImage(p.drawn, 0, f * p.bandHeight, p.bandWidth, p.bandHeight, 0, 0, p.bandWidth, p.bandHeight);
        const node = p.element;
        if (ctl.toggle) {
          node.setAttribute('aria-checked', f === 1 ? 'true' : 'false');
        } else {
          node.setAttribute('aria-valuenow', String(f));
        }
        node.setAttribute('aria-valuetext', textOf(ctl));
        node.dataset.frame = String(f);
        node.toggleAttribute('data-resting', ctl.resting);
      }
    }

    /** Shows the value label for the control being dragged, hovered or focused (in that order). */
    _updateTip() {
      const tip = this._tip;
      if (!tip) return;
      const ref = this._drag || this._hover || this._focus;
      if (!ref) {
        tip.hidden = true;
        return;
      }
      const { ctl, part } = ref;
      this._tipName.textContent = ctl.name;
      this._tipText.textContent = textOf(ctl);
      tip.dataset.control = String(ctl.index);
      tip.hidden = false;
      const sw = this._stage.clientWidth;
      const tw = tip.offsetWidth;
      const th = tip.offsetHeight;
      const left = part.offsetLeft + part.offsetWidth / 2 - tw / 2;
      // Above the part, unless that would leave the top of the window.
      let top = part.offsetTop - th - TIP_GAP_PX;
      if (part.getBoundingClientRect().top - th - TIP_GAP_PX < 0) top = part.offsetTop + part.offsetHeight + TIP_GAP_PX;
      tip.style.left = `${Math.max(0, Math.min(sw - tw, left))}px`;
      tip.style.top = `${top}px`;
    }

    _find(which) {
      if (typeof which === 'number') return this._controls[which] || null;
      return this._controls.find((c) => c && c.name === which) || null;
    }

    _setState(s) { this.setAttribute('state', s); }

    _emit(type, detail) {
      this.dispatchEvent(new CustomEvent(type, { detail, bubbles: true, composed: true }));
    }
  }

  /** The value text a control shows: its frame's, or at rest the text that fits the base image. */
  function textOf(ctl) {
    return ctl.resting ? ctl.restText : ctl.texts[ctl.frame];
  }

  function el(tag, className) {
    const node = document.createElement(tag);
    node.className = className;
    return node;
  }

  window.customElements.define('brelvana-demo', BrelvanaDemo);
})();
