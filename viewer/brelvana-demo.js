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
 *   demo-change  a control moved; detail = { index, name, frame, text }
 *
 * Each part is drawn into a canvas whose pixel size equals one band of its
 * sprite, so the band is copied 1:1 and then scaled by CSS exactly like the
 * base image: neighbouring bands can never bleed in.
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
    return {
      plugin: typeof doc.plugin === 'string' ? doc.plugin : '',
      version: typeof doc.pluginVersion === 'string' ? doc.pluginVersion : '',
      width: doc.width,
      height: doc.height,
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
        parts: raw.parts.map((p, i) => ({
          x: p.x, y: p.y, w: p.w, h: p.h,
          image: images[i],
          bandWidth: images[i].naturalWidth,
          bandHeight: images[i].naturalHeight / frames,
          element: null,
          context: null,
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

  class BrelvanaDemo extends HTMLElement {
    static get observedAttributes() { return ['src']; }

    constructor() {
      super();
      this._token = 0;
      this._doc = null;
      this._info = null;
      this._controls = [];   // by document index; null for static controls
      this._problems = [];
      this._drag = null;     // { ctl, part, id, y0, f0, moved, fine }
      this._hover = null;    // { ctl, part }
      this._focus = null;    // { ctl, part }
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

    /** The document object last handed over (or fetched). */
    get document() { return this._doc; }
    set document(doc) { this.load(doc); }

    /** "loading", "ready", "error" or "" before anything was loaded. */
    get state() { return this.getAttribute('state') || ''; }

    /** Controls left static, as [{ index, name, reason }]. */
    get problems() { return this._problems.map((p) => ({ ...p })); }

    /** The current frame of a control (by document index or name), or null if it is static/unknown. */
    getFrame(which) {
      const ctl = this._find(which);
      return ctl ? ctl.frame : null;
    }

    /** Moves a control (by document index or name) to a frame; returns the frame shown, or null. */
    setFrame(which, frame) {
      const ctl = this._find(which);
      if (!ctl || !Number.isFinite(frame)) return null;
      this._set(ctl, Math.round(frame));
      return ctl.frame;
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
      this._drag = this._hover = this._focus = null;
      this._tip = null;
    }

    _build(info, base, prepared) {
      this._clearStage();
      this._info = info;
      if (base.naturalWidth !== info.width || base.naturalHeight !== info.height) {
        console.warn(`brelvana-demo: base image is ${base.naturalWidth}x${base.naturalHeight}, document says ${info.width}x${info.height}`);
      }
      this._frame.style.setProperty('--bd-natural-width', `${info.width}px`);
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
        this._controls.push(ctl);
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

      const ref = { ctl, part: node };
      node.addEventListener('pointerdown', (e) => this._onPointerDown(e, ref));
      node.addEventListener('pointermove', (e) => this._onPointerMove(e));
      node.addEventListener('pointerup', (e) => this._onPointerEnd(e, true));
      node.addEventListener('pointercancel', (e) => this._onPointerEnd(e, false));
      node.addEventListener('lostpointercapture', (e) => this._onPointerEnd(e, false));
      node.addEventListener('pointerenter', () => { this._hover = ref; this._updateTip(); });
      node.addEventListener('pointerleave', () => { if (this._hover && this._hover.part === node) this._hover = null; this._updateTip(); });
      node.addEventListener('focus', () => { this._focus = ref; this._updateTip(); });
      node.addEventListener('blur', () => { if (this._focus && this._focus.part === node) this._focus = null; this._updateTip(); });
      node.addEventListener('wheel', (e) => this._onWheel(e, ref), { passive: false });
      node.addEventListener('keydown', (e) => this._onKey(e, ref));
      node.addEventListener('dblclick', (e) => { e.preventDefault(); this._set(ctl, ctl.start); });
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
      this._drag = { ...ref, id: e.pointerId, y0: e.clientY, f0: ref.ctl.frame, moved: false, fine: e.shiftKey };
      this._updateTip();
    }

    _onPointerMove(e) {
      const d = this._drag;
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
      if (released && !d.moved && d.ctl.toggle) this._set(d.ctl, 1 - d.ctl.frame);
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

    _set(ctl, frame) {
      const f = clamp(Math.round(frame), 0, ctl.frames - 1);
      if (f === ctl.frame) return;
      ctl.frame = f;
      this._render(ctl);
      this._updateTip();
      this._emit('demo-change', { index: ctl.index, name: ctl.name, frame: f, text: ctl.texts[f] });
    }

    /** Draws the current band of every part of a control and updates its ARIA state. */
    _render(ctl) {
      const f = ctl.frame;
      for (const p of ctl.parts) {
        p.context.clearRect(0, 0, p.bandWidth, p.bandHeight);
        p.context.drawImage(p.image, 0, f * p.bandHeight, p.bandWidth, p.bandHeight, 0, 0, p.bandWidth, p.bandHeight);
        const node = p.element;
        if (ctl.toggle) {
          node.setAttribute('aria-checked', f === 1 ? 'true' : 'false');
        } else {
          node.setAttribute('aria-valuenow', String(f));
        }
        node.setAttribute('aria-valuetext', ctl.texts[f]);
        node.dataset.frame = String(f);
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
      this._tipText.textContent = ctl.texts[ctl.frame];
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

  function el(tag, className) {
    const node = document.createElement(tag);
    node.className = className;
    return node;
  }

  window.customElements.define('brelvana-demo', BrelvanaDemo);
})();
