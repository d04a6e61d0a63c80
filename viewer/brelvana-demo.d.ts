// Types for <brelvana-demo>, the player of brelvana-probe's demo.json documents.
// Importing the package (or loading brelvana-demo.js) defines the element; these
// declarations type it, its document and its events.

/** One area of the editor that a control redraws, as fractions of the editor's size. */
export interface BrelvanaDemoPart {
  x: number;
  y: number;
  w: number;
  h: number;
  /** Image (usually a PNG data URI) holding one band per frame, stacked top to bottom. */
  sprite: string;
}

/** One probed parameter. */
export interface BrelvanaDemoControl {
  name: string;
  frames: number;
  /** A stepped parameter: two frames make a switch, 3 to 24 a selector whose steps can be clicked. */
  discrete: boolean;
  /** The frame nearest to the parameter's default. */
  start: number;
  /** Display text of every frame. */
  texts: string[];
  parts: BrelvanaDemoPart[];
}

/** A "brelvana-demo-v1" document (demo.json). */
export interface BrelvanaDemoDocument {
  format: 'brelvana-demo-v1';
  plugin?: string;
  pluginVersion?: string;
  /** Size of the base image, in captured (device) pixels. */
  width: number;
  height: number;
  /** The editor at rest, as an image URL (usually a PNG data URI). */
  base: string;
  controls?: BrelvanaDemoControl[];
  /** Captured pixels per editor pixel (2 for a 2x capture); 1 when absent. */
  scale?: number;
}

/** A control the player leaves static, and why. */
export interface BrelvanaDemoProblem {
  index: number;
  name: string;
  reason: string;
}

export interface BrelvanaDemoReadyDetail {
  problems: BrelvanaDemoProblem[];
}

export interface BrelvanaDemoErrorDetail {
  message: string;
}

export interface BrelvanaDemoChangeDetail {
  /** The control's index in the document's "controls". */
  index: number;
  name: string;
  /** The frame shown; the start frame when the control went back to rest. */
  frame: number;
  /** The value text shown in the control's label. */
  text: string;
  /** True when the control shows the editor at rest (the base image) again. */
  resting: boolean;
}

export type BrelvanaDemoState = '' | 'loading' | 'ready' | 'error';

export interface BrelvanaDemoEventMap extends HTMLElementEventMap {
  'demo-ready': CustomEvent<BrelvanaDemoReadyDetail>;
  'demo-error': CustomEvent<BrelvanaDemoErrorDetail>;
  'demo-change': CustomEvent<BrelvanaDemoChangeDetail>;
}

/** A control named by its index in the document's "controls" or by its name. */
export type BrelvanaDemoControlRef = number | string;

/**
 * The <brelvana-demo> element.
 *
 * Attributes: `src` (URL of a demo.json to fetch), `upscale` (let the editor grow
 * past its natural size), `state` (set by the element).
 */
export interface BrelvanaDemoElement extends HTMLElement {
  /** URL of a demo.json to fetch; reflects the `src` attribute. */
  src: string;
  /** Reflects the `upscale` attribute. */
  upscale: boolean;
  /** The document last handed over or fetched; assigning one is the same as load(). */
  get document(): BrelvanaDemoDocument | null;
  set document(doc: BrelvanaDemoDocument | string);
  /** Reflects the `state` attribute: '' before anything was loaded. */
  readonly state: BrelvanaDemoState;
  /** Controls left static (a copy). */
  readonly problems: BrelvanaDemoProblem[];
  /** Shows a document (object or JSON text); resolves true when shown, false on error. Never rejects. */
  load(doc: BrelvanaDemoDocument | string): Promise<boolean>;
  /** The frame a control shows (its start frame while it rests), or null if it is static or unknown. */
  getFrame(which: BrelvanaDemoControlRef): number | null;
  /** Moves a control to a frame, ending its rest; returns the frame shown, or null. */
  setFrame(which: BrelvanaDemoControlRef, frame: number): number | null;
  /** Whether a control shows the editor at rest, or null if it is static or unknown. */
  isResting(which: BrelvanaDemoControlRef): boolean | null;
  /** Returns a control, or every control when none is named, to rest. */
  reset(which?: BrelvanaDemoControlRef): void;

  addEventListener<K extends keyof BrelvanaDemoEventMap>(
    type: K, listener: (this: BrelvanaDemoElement, ev: BrelvanaDemoEventMap[K]) => any, options?: boolean | AddEventListenerOptions): void;
  addEventListener(type: string, listener: EventListenerOrEventListenerObject, options?: boolean | AddEventListenerOptions): void;
  removeEventListener<K extends keyof BrelvanaDemoEventMap>(
    type: K, listener: (this: BrelvanaDemoElement, ev: BrelvanaDemoEventMap[K]) => any, options?: boolean | EventListenerOptions): void;
  removeEventListener(type: string, listener: EventListenerOrEventListenerObject, options?: boolean | EventListenerOptions): void;
}

declare global {
  interface HTMLElementTagNameMap {
    'brelvana-demo': BrelvanaDemoElement;
  }
}
