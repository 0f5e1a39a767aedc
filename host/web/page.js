// The page's side of the web backend (web_display.cpp), run before the program starts: the
// settings from the page's address, data.qpk fetched from beside the page, the keyboard and the
// taps of the page queued for the program, how to start while the program waits for its first
// key, full screen, the PNG of the screen, the screen kept awake during the show, the time
// controls (play and pause, a frame back and on, the scrubber and the link to the moment), the
// GIF of the run made by the recorder in a Worker (record_worker.js) and the video of it, a show
// of the visitor's own, and the end of the program told where the screen is.
'use strict';

(function () {
  const $ = id => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });

  // KeyboardEvent.code to the USB usage of the key, which SDL's scancodes (and so the window's
  // key map) number.
  const usages = {
    Escape: 41, Minus: 45, Equal: 46, Backspace: 42, Tab: 43, BracketLeft: 47, BracketRight: 48,
    Enter: 40, NumpadEnter: 88, Semicolon: 51, Quote: 52, Backquote: 53, Backslash: 49,
    IntlBackslash: 100, Comma: 54, Period: 55, Slash: 56, NumpadDivide: 84, NumpadMultiply: 85,
    Space: 44, NumpadSubtract: 86, NumpadAdd: 87, NumpadDecimal: 99, F11: 68, F12: 69,
    Home: 74, ArrowUp: 82, PageUp: 75, ArrowLeft: 80, ArrowRight: 79, End: 77, ArrowDown: 81,
    PageDown: 78, Insert: 73, Delete: 76, ShiftLeft: 225, ShiftRight: 229, ControlLeft: 224,
    ControlRight: 228, AltLeft: 226, AltRight: 230, CapsLock: 57, NumLock: 83,
  };
  for (let i = 0; i < 26; ++i) usages['Key' + String.fromCharCode(65 + i)] = 4 + i;
  for (let i = 1; i <= 9; ++i) usages['Digit' + i] = 29 + i;
  usages.Digit0 = 39;
  for (let i = 1; i <= 9; ++i) usages['Numpad' + i] = 88 + i;
  usages.Numpad0 = 98;
  for (let i = 1; i <= 10; ++i) usages['F' + i] = 57 + i;
  const kEnter = 40;

  const page = { canvas: canvas, keys: [], requests: [], running: true, shots: 0, paused: false };

  // The program's sleep (web_display.cpp): a promise kept when its time has passed or as soon as
  // a key or a request of the time controls is queued, so that the program wakes once per wait
  // and not to look at the queues in between.
  let wake = null;
  page.sleep = function (ms) {
    return new Promise(resolve => {
      const timer = setTimeout(() => {
        wake = null;
        resolve();
      }, ms);
      wake = () => {
        clearTimeout(timer);
        wake = null;
        resolve();
      };
    });
  };
  for (const queue of [page.keys, page.requests]) {
    queue.push = function (...items) {
      const length = Array.prototype.push.apply(this, items);
      if (wake) wake();
      return length;
    };
  }
  // Where the visitor is: 'start' until the PC first shows mode 13h, then 'playing', then 'over'.
  let state = 'start';
  function setState(name) {
    state = name;
    if (document.body) document.body.dataset.show = name;
  }
  setState(state);

  // The PC's picture at its own size (320 x 200, or 720 x 400 in text mode), and the canvas on the
  // page, which holds it at the size it covers on the screen, in the screen's own pixels: each PC
  // pixel widened by whole numbers to at least that size, then shrunk smoothly to it, as the
  // browser shrinks a picture by less than one step, so the pixels stay crisp and even (as the
  // window draws it). The browser then only copies the canvas to the screen, and the canvas,
  // desynchronized, goes there without a frame of the page's: together a third of the browser's
  // work for a frame drawn at the picture's size and scaled.
  let picture = new Uint32Array(0);  // 0xAABBGGRR, the canvas's bytes R, G, B, A
  let pictureWidth = 0, pictureHeight = 0;
  let image = null;  // the canvas's pixels, as the page draws them
  let pixels = null;  // the same as 0xAABBGGRR
  let widened = null;  // each row of the picture widened and shrunk across to the canvas's width
  let across = null, down = null;  // each canvas pixel's column and row of the picture
  // The canvas's size in the screen's pixels, as the browser lays it out; until the browser says,
  // the box's edges rounded to the screen's pixels, as the browser snaps them.
  let deviceSize = null;
  function canvasSize() {
    if (deviceSize) return deviceSize;
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    return {
      width: Math.max(1, Math.round(box.right * ratio) - Math.round(box.left * ratio)),
      height: Math.max(1, Math.round(box.bottom * ratio) - Math.round(box.top * ratio)),
    };
  }
  if (typeof ResizeObserver === 'function') {
    try {
      new ResizeObserver(entries => {
        const box = entries[entries.length - 1].devicePixelContentBoxSize;
        if (!box || !box.length) return;
        deviceSize = { width: Math.max(1, box[0].inlineSize), height: Math.max(1, box[0].blockSize) };
        if (drawn) present();
      }).observe(canvas, { box: 'device-pixel-content-box' });
    } catch (e) {}
  }
  // For each of the canvas's count pixels along one side, the picture's pixels it lies between
  // (from, to) and the weight of the second, in 256ths: the picture size pixels long widened by
  // whole numbers, then shrunk to count, sampled at the middle of each of the canvas's pixels.
  function axis(count, size) {
    const step = Math.max(1, Math.ceil(count / size));
    const wide = size * step;
    const map = { from: new Int32Array(count), to: new Int32Array(count), weight: new Uint16Array(count) };
    for (let i = 0; i < count; ++i) {
      const at = Math.min(Math.max((i + 0.5) * wide / count - 0.5, 0), wide - 1);
      const first = Math.floor(at);
      const from = Math.floor(first / step), to = Math.floor(Math.min(first + 1, wide - 1) / step);
      map.from[i] = from;
      map.to[i] = to;
      map.weight[i] = from === to ? 0 : Math.round((at - first) * 256);
    }
    return map;
  }
  // a and b (0xAABBGGRR) mixed, b weighing weight 256ths.
  function mix(a, b, weight) {
    const keep = 256 - weight;
    const rb = ((((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight + 0x800080) >>> 8) & 0xFF00FF);
    const ag = (((((a >>> 8) & 0xFF00FF) * keep + ((b >>> 8) & 0xFF00FF) * weight + 0x800080) >>>
                 8) & 0xFF00FF);
    return (rb | (ag << 8)) >>> 0;
  }
  // The picture's rows from..to drawn again on the canvas, and the canvas's rows they touch; a
  // canvas of another size, which clears it, is drawn whole.
  let drawn = false;
  function present(from, to) {
    const size = canvasSize();
    if (from === undefined || !image || canvas.width !== size.width ||
        canvas.height !== size.height || across.from.length !== size.width) {
      if (canvas.width !== size.width) canvas.width = size.width;
      if (canvas.height !== size.height) canvas.height = size.height;
      image = new ImageData(size.width, size.height);
      pixels = new Uint32Array(image.data.buffer);
      widened = new Uint32Array(size.width * pictureHeight);
      across = axis(size.width, pictureWidth);
      down = axis(size.height, pictureHeight);
      from = 0;
      to = pictureHeight;
    }
    const width = size.width;
    for (let y = from; y < to; ++y) {
      const row = y * pictureWidth, out = y * width;
      for (let x = 0; x < width; ++x) {
        const weight = across.weight[x];
        const a = picture[row + across.from[x]];
        widened[out + x] = weight === 0 ? a : mix(a, picture[row + across.to[x]], weight);
      }
    }
    let first = -1, last = -1;
    for (let y = 0; y < size.height; ++y) {
      const top = down.from[y], bottom = down.to[y];
      if ((top < from || top >= to) && (bottom < from || bottom >= to)) continue;
      if (first < 0) first = y;
      last = y;
      const weight = down.weight[y], out = y * width;
      if (weight === 0) {
        pixels.set(widened.subarray(top * width, (top + 1) * width), out);
        continue;
      }
      for (let x = 0, a = top * width, b = bottom * width; x < width; ++x) {
        const above = widened[a + x], below = widened[b + x];
        pixels[out + x] = above === below ? above : mix(above, below, weight);
      }
    }
    if (first >= 0) context.putImageData(image, 0, 0, 0, first, width, last + 1 - first);
  }
  // The rows from..to of a width x height picture, as RGBA bytes.
  page.draw = function (rows, width, height, from, to) {
    let whole = false;
    if (pictureWidth !== width || pictureHeight !== height) {
      pictureWidth = width;
      pictureHeight = height;
      picture = new Uint32Array(width * height);
      whole = true;
    }
    new Uint8Array(picture.buffer).set(rows, from * width * 4);
    drawn = true;
    if (whole) {
      present();
    } else {
      present(from, to);
    }
  };
  // The picture on a canvas of its own size, for the PNG of the screen.
  function pictureCanvas() {
    const source = document.createElement('canvas');
    source.width = Math.max(1, pictureWidth);
    source.height = Math.max(1, pictureHeight);
    if (drawn) {
      source.getContext('2d').putImageData(
          new ImageData(new Uint8ClampedArray(picture.buffer.slice(0)), pictureWidth, pictureHeight),
          0, 0);
    }
    return source;
  }
  window.addEventListener('resize', () => {
    if (drawn) present();
  });
  document.addEventListener('fullscreenchange', () => {
    if (drawn) present();
    if (!document.fullscreenElement) {
      try {
        screen.orientation.unlock();
      } catch (e) {}
    }
  });
  // A window moved to a screen of another pixel ratio, or zoomed, paints again at its new size.
  function watchRatio() {
    if (!window.matchMedia) return;
    const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', () => {
      if (drawn) present();
      showClock(clockShown, true);
      watchRatio();
    }, { once: true });
  }
  watchRatio();

  // How to start, beside the screen: in the bar of a wide window, below the screen of a tall one.
  const hint = $('hint');
  function showHint(shown) {
    if (shown && hint.hidden) placeHint();
    hint.hidden = !shown;
  }
  function placeHint() {
    if (!window.matchMedia) return;
    if (window.matchMedia('(orientation: portrait)').matches) {
      $('stage').after(hint);
    } else {
      $('bar').insertBefore(hint, $('fullscreen'));
    }
  }
  if (window.matchMedia) {
    window.matchMedia('(orientation: portrait)').addEventListener('change', placeHint);
  }

  // The PC's video mode, as the display paints it: the show has begun at the first mode 13h.
  page.mode = function (mode) {
    if (mode === 0x13 && state === 'start') {
      setState('playing');
      showHint(false);
      keepAwake(!page.paused);
      showControls();
    }
  };
  // The program has nothing to do until a key or its time comes; before the show, that is the
  // wait for Enter.
  page.waits = function () {
    if (state === 'start' && page.running && !page.paused) showHint(true);
  };

  // The screen stays awake while the show plays, where the browser can keep it so; the browser
  // lets the lock go when the page is hidden, so it is asked for again when the page comes back.
  let wakeLock = null;
  let askingAwake = false;
  function keepAwake(awake) {
    if (!awake) {
      if (wakeLock) wakeLock.release().catch(() => {});
      wakeLock = null;
      return;
    }
    if (wakeLock || askingAwake || typeof navigator === 'undefined' || !navigator.wakeLock ||
        document.visibilityState !== 'visible') {
      return;
    }
    askingAwake = true;
    navigator.wakeLock.request('screen').then(lock => {
      askingAwake = false;
      if (state !== 'playing') {
        lock.release().catch(() => {});
        return;
      }
      wakeLock = lock;
      lock.addEventListener('release', () => {
        if (wakeLock === lock) wakeLock = null;
      });
    }, () => {
      askingAwake = false;
    });
  }
  document.addEventListener('visibilitychange', () => {
    if (state === 'playing') keepAwake(true);
  });


  // The time controls. The PC tells the page the moment its run stands at (page.moment); the page
  // asks it for pauses and moves (page.requests: a kind as host::TimeRequest numbers them, and an
  // amount). Until the show plays they stay hidden, unless the run is paused before it.
  const kind = { toggle: 0, pause: 1, play: 2, frames: 3, seconds: 4, to: 5 };
  const time = $('time');
  const scrub = $('scrub');
  // The show lasts about two minutes; the scrubber spans that at least, and the run's furthest
  // tick and last key when they lie beyond.
  const kShowTicks = 2185;
  let moment = { paused: false, tick: 0, furthest: 0, clock: '', keys: '' };
  let scrubbing = false;
  let linked = null;  // the address the link was last given
  // Whether the visitor points at the link or has it focused: the link then follows every tick.
  let linkWanted = false;
  function ask(what, amount) {
    page.requests.push([what, amount || 0]);
  }
  // The moment a tick began, in minutes, seconds and hundredths since start-up, as the window's
  // title says it.
  function timeOf(tick) {
    const centiseconds = Math.ceil((tick || 0) * 6553600 / 1193182);
    const seconds = Math.floor(centiseconds / 100);
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0') + '.' +
           String(centiseconds % 100).padStart(2, '0');
  }
  function placeTime() {
    if (!window.matchMedia) return;
    if (window.matchMedia('(orientation: portrait)').matches) {
      $('lines').before(time);
    } else {
      $('bar').insertBefore(time, $('fullscreen'));
    }
    showClock(clockShown, true);
  }
  // The clock is drawn on a canvas of its own, in the look of its words (which the page sets only
  // while paused, where they stand still): words changed on every tick would have the browser lay
  // out and paint the page anew each time, where the canvas, desynchronized, goes to the screen
  // alone.
  const clockWords = $('clock');
  const clockFace = $('clockface');
  const clockContext = clockFace.getContext('2d', { desynchronized: true });
  let clockShown = '';
  let clockLook = null;  // the words' look, read again only when it may have changed
  function readClockLook() {
    const style = getComputedStyle(clockWords);
    const size = parseFloat(style.fontSize) || 14;
    const height = style.lineHeight;
    const line = height.endsWith('px') ? parseFloat(height)
               : height === 'normal' ? size * 1.2 : size * (parseFloat(height) || 1.2);
    const font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(' ');
    clockContext.font = font;
    const metrics = clockContext.measureText('0:00.00');
    const ascent = metrics.fontBoundingBoxAscent || size * 0.8;
    const descent = metrics.fontBoundingBoxDescent || size * 0.2;
    // The baseline where the words have it: half the line's room above the font's height.
    return { font: font, color: style.color, line: line, baseline: (line - ascent - descent) / 2 + ascent,
             ratio: window.devicePixelRatio || 1, widths: new Map() };
  }
  function showClock(text, restyled) {
    if (text === clockShown && !restyled) return;
    clockShown = text;
    if (restyled || !clockLook) clockLook = readClockLook();
    const look = clockLook;
    // Its digits are as wide as each other (tabular): one width for every text of its form.
    const form = text.replace(/[0-9]/g, '0');
    let width = look.widths.get(form);
    if (width === undefined) {
      clockContext.font = look.font;
      width = Math.ceil(clockContext.measureText(form).width);
      look.widths.set(form, width);
    }
    // A size changed is a change of the page's layout: only when the words widen or narrow.
    if (clockFace.style.width !== width + 'px') clockFace.style.width = width + 'px';
    if (clockFace.style.height !== look.line + 'px') clockFace.style.height = look.line + 'px';
    const across = Math.max(1, Math.ceil(width * look.ratio));
    const down = Math.max(1, Math.ceil(look.line * look.ratio));
    if (clockFace.width !== across) clockFace.width = across;
    if (clockFace.height !== down) clockFace.height = down;
    clockContext.setTransform(look.ratio, 0, 0, look.ratio, 0, 0);
    clockContext.clearRect(0, 0, width, look.line);
    clockContext.font = look.font;
    clockContext.fillStyle = look.color;
    clockContext.textBaseline = 'alphabetic';
    clockContext.fillText(text, 0, look.baseline);
  }
  function showControls() {
    const shown = page.running && (state === 'playing' || page.paused);
    if (shown && time.hidden) placeTime();
    time.hidden = !shown;
  }
  if (window.matchMedia) {
    window.matchMedia('(orientation: portrait)').addEventListener('change', placeTime);
  }
  // A value of the address as it is read back: the characters of the settings that need no
  // escape stay as they are, so that a link stays readable.
  function escape(value) {
    return encodeURIComponent(value).replace(/%3A/g, ':').replace(/%2C/g, ',').replace(/%40/g, '@');
  }
  // The address of the moment: the page's own settings, the run's start and keys, and the tick,
  // which opens the page paused there.
  function momentLink() {
    const kept = [];
    new URLSearchParams(location.search).forEach((value, name) => {
      if (!['CARTOON_CLOCK', 'CARTOON_KEYS', 'CARTOON_PAUSE_AT', 't'].includes(name)) {
        kept.push(escape(name) + '=' + escape(value));
      }
    });
    kept.push('CARTOON_CLOCK=' + escape(moment.clock));
    if (moment.keys) kept.push('CARTOON_KEYS=' + escape(moment.keys));
    kept.push('t=' + moment.tick);
    return location.origin + location.pathname + '?' + kept.join('&');
  }
  function lastKeyTick(keys) {
    const items = keys ? keys.split(',') : [];
    return items.length ? Number(items[items.length - 1].split(':')[0]) || 0 : 0;
  }
  page.moment = function (paused, tick, furthest, clock, keys) {
    moment = { paused: paused, tick: tick, furthest: furthest, clock: clock, keys: keys };
    if (page.paused !== paused) {
      page.paused = paused;
      if (paused) showHint(false);
      if (state === 'playing') keepAwake(!paused);
      showControls();
    }
    // Told on every tick: what stands as it was is not set again, which would have the browser
    // lay out and paint the bar anew.
    const set = (element, what, value) => {
      if (element[what] !== value) element[what] = value;
    };
    set($('play'), 'textContent', paused ? '\u25B6' : '\u275A\u275A');
    set($('play'), 'ariaLabel', paused ? 'Play' : 'Pause');
    set($('play'), 'title', paused ? 'Play (Pause or Ctrl+P)' : 'Pause (Pause or Ctrl+P)');
    set(scrub, 'max', String(Math.max(kShowTicks, furthest, tick, lastKeyTick(keys))));
    // The thumb, playing, only when it moves to another pixel.
    if (!scrubbing && (paused || thumbAt(tick) !== thumbAt(Number(scrub.value)))) {
      set(scrub, 'value', String(tick));
    }
    showMarks();
    const shown = timeOf(scrubbing ? Number(scrub.value) : tick);
    showClock(shown);
    if (paused) set(clockWords, 'textContent', shown);
    // The moment shown, for a script that follows the page: a data attribute, which no style
    // reads, costs the browser nothing.
    set(time.dataset, 'tick', String(tick));
    showLink(paused || linkWanted);
  };
  // Where the scrubber's thumb stands for a tick, in the page's pixels.
  function thumbAt(tick) {
    return Math.round(tick * scrub.clientWidth / Math.max(1, Number(scrub.max)));
  }
  // The link to the moment. Playing, its address changes on every tick, and each change has the
  // browser restyle and paint the page: it follows the ticks only while the visitor may use it
  // (paused, pointed at or focused), and otherwise when the run's keys or start change.
  function showLink(everyTick) {
    const link = momentLink();
    // Against the address last set, not the one the link resolves to: an empty one resolves to
    // the page's own.
    if (link === linked) return;
    const run = address => (address || '').replace(/&t=[0-9]*$/, '');
    if (everyTick || run(link) !== run(linked)) $('link').href = linked = link;
  }
  const wantLink = wanted => () => {
    if (wanted !== null) linkWanted = wanted;
    showLink(true);
  };
  for (const [type, wanted] of [['pointerenter', true], ['focus', true], ['pointerleave', false],
                                ['blur', false], ['pointerdown', null], ['contextmenu', null],
                                ['dragstart', null]]) {
    $('link').addEventListener(type, wantLink(wanted));
  }
  function pressed(button, what, amount) {
    $(button).addEventListener('click', () => {
      ask(what, amount);
      // Keys go on to the program, not to the button.
      $(button).blur();
    });
  }
  pressed('play', kind.toggle);
  pressed('back', kind.frames, -1);
  pressed('forward', kind.frames, 1);
  scrub.addEventListener('input', () => {
    scrubbing = true;
    clockWords.textContent = timeOf(Number(scrub.value));
    showClock(clockWords.textContent);
    ask(kind.to, Number(scrub.value));
  });
  scrub.addEventListener('change', () => {
    scrubbing = false;
    scrub.blur();
  });
  $('link').addEventListener('click', event => {
    event.preventDefault();
    const link = $('link');
    const url = momentLink();
    link.href = url;
    const copied = () => {
      link.textContent = 'Copied';
      setTimeout(() => (link.textContent = 'Copy link'), 2000);
    };
    const show = () => window.prompt('The address of this moment:', url);
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(url).then(copied, show);
    } else {
      show();
    }
    link.blur();
  });
  // Save GIF: the recording of the run from its start up to the moment shown, made as the native
  // program makes it: the same program replays the run (its start, its keys up to that tick) on
  // the virtual clock in a Worker (record.js) over the same archive, while the show plays on. The
  // canvas is never read, so the GIF is the one CARTOON_RECORD writes with these settings.
  let archive = null;  // the bytes of the archive the program plays
  let recording = false;
  // The address's settings the recording keeps: those of the run and of the recording are its own.
  const kRunSettings = ['CARTOON_DISPLAY', 'CARTOON_CLOCK', 'CARTOON_KEYS', 'CARTOON_PAUSE_AT', 't',
                        'CARTOON_RECORD', 'CARTOON_RECORD_FROM', 'CARTOON_RECORD_TO'];
  function keysUpTo(keys, tick) {
    return (keys ? keys.split(',') : []).filter(item => Number(item.split(':')[0]) <= tick)
        .join(',');
  }
  function finished(text) {
    $('recording').hidden = true;
    $('savegif').disabled = false;
    $('savevideo').disabled = false;
    recording = false;
    if (text) written(text);
  }
  // The stretch to save, which the visitor may mark ([ and ] while paused, or the buttons): from
  // its start, or the run's, up to its end, or the moment shown. A mark set again where it stands
  // is taken away.
  const marks = { from: null, to: null };
  function mark(which) {
    marks[which] = marks[which] === moment.tick ? null : moment.tick;
    showMarks();
  }
  function stretch() {
    let from = marks.from === null ? 0 : marks.from;
    let to = marks.to === null ? moment.tick : marks.to;
    if (from > to) [from, to] = [to, from];
    return { from: from, to: to };
  }
  // The marked stretch as a band on the scrubber.
  // Told on every tick, as the bar is: only what changed is set.
  function showMarks() {
    const set = (element, what, value) => {
      if (element[what] !== value) element[what] = value;
    };
    const marked = marks.from !== null || marks.to !== null;
    set($('markfrom'), 'ariaPressed', String(marks.from !== null));
    set($('markto'), 'ariaPressed', String(marks.to !== null));
    set($('savegif'), 'title', marked ? 'Save the marked stretch of the show as a GIF'
                                      : 'Save the show from its start up to this moment as a GIF');
    let background = '';
    if (marked) {
      const { from, to } = stretch();
      const at = tick => (100 * tick / Math.max(1, Number(scrub.max))).toFixed(2) + '%';
      const band = 'rgba(255, 215, 95, 0.6) ';
      background = 'linear-gradient(to right, transparent ' + at(from) + ', ' + band + at(from) +
                   ', ' + band + at(to) + ', transparent ' + at(to) + ')';
    }
    if (background !== shownBand) scrub.style.background = shownBand = background;
  }
  let shownBand = '';
  $('markfrom').addEventListener('click', () => {
    mark('from');
    $('markfrom').blur();
  });
  $('markto').addEventListener('click', () => {
    mark('to');
    $('markto').blur();
  });
  // video: a WebM file made of the GIF (gifToWebm) instead of the GIF itself.
  function saveRecording(video) {
    if (recording || !archive || !moment.clock) return;
    const { from, to: last } = stretch();
    const env = {};
    new URLSearchParams(location.search).forEach((value, name) => {
      if (!kRunSettings.includes(name)) env[name] = value;
    });
    env.CARTOON_CLOCK = moment.clock;
    env.CARTOON_KEYS = keysUpTo(moment.keys, last);
    env.CARTOON_RECORD = 'cartoon.gif';
    // The video widens each pixel itself, as the native videos do.
    if (video) delete env.CARTOON_RECORD_SCALE;
    if (from > 0) env.CARTOON_RECORD_FROM = String(from);
    env.CARTOON_RECORD_TO = String(last);
    const name = 'cartoon-' + (from > 0 ? 't' + from + '-' : '') + 't' + last +
                 (video ? '.webm' : '.gif');
    const bar = $('recording');
    bar.max = Math.max(1, last);
    bar.value = 0;
    bar.hidden = false;
    $('savegif').disabled = true;
    $('savevideo').disabled = true;
    recording = true;
    const recorder = new Worker('record.js');
    recorder.onmessage = event => {
      const data = event.data;
      if (data.tick !== undefined) {
        bar.value = data.tick;
        return;
      }
      recorder.terminate();
      if (!data.done) {
        finished(data.failed);
      } else if (!video) {
        finished('');
        offer(new Blob([data.done], { type: 'image/gif' }), name);
      } else {
        gifToWebm(new Uint8Array(data.done), (done, count) => {
          bar.max = count;
          bar.value = done;
        }).then(blob => {
          finished('');
          offer(blob, name);
        }, error => finished('The video cannot be made: ' + error));
      }
    };
    recorder.onerror = event => {
      recorder.terminate();
      finished('The recording failed: ' + (event.message || 'no Worker'));
    };
    recorder.postMessage({ archive: archive, env: env, lastTick: last });
  }

  // Save video, where the browser can encode one (WebCodecs): the GIF's frames, decoded with their
  // delays, each pixel of the PC widened to 5 x 6 (1600 x 1200, the 4:3 of the screen in square
  // pixels, as CARTOON_RECORD's videos are), encoded as VP9 in a WebM file.
  const kVideoCodec = 'vp09.00.10.08';
  const kVideoWidth = 1600, kVideoHeight = 1200;
  const videoConfig = { codec: kVideoCodec, width: kVideoWidth, height: kVideoHeight,
                        bitrate: 8000000, framerate: 1193182 / 65536 };
  function canSaveVideo() {
    if (typeof VideoEncoder !== 'function' || typeof ImageDecoder !== 'function' ||
        typeof OffscreenCanvas !== 'function') {
      return Promise.resolve(false);
    }
    return VideoEncoder.isConfigSupported(videoConfig).then(support => support.supported,
                                                            () => false);
  }
  canSaveVideo().then(can => ($('savevideo').hidden = !can));
  async function gifToWebm(gif, progress) {
    const decoder = new ImageDecoder({ data: gif, type: 'image/gif' });
    await decoder.tracks.ready;
    const count = decoder.tracks.selectedTrack.frameCount;
    const canvas = new OffscreenCanvas(kVideoWidth, kVideoHeight);
    const context = canvas.getContext('2d');
    const chunks = [];
    let failure = null;
    const encoder = new VideoEncoder({
      output: chunk => {
        const data = new Uint8Array(chunk.byteLength);
        chunk.copyTo(data);
        chunks.push({ key: chunk.type === 'key', time: chunk.timestamp, data: data });
      },
      error: error => (failure = error),
    });
    encoder.configure(videoConfig);
    let time = 0;  // microseconds
    for (let i = 0; i < count && !failure; ++i) {
      const { image } = await decoder.decode({ frameIndex: i });
      context.imageSmoothingEnabled = false;
      context.drawImage(image, 0, 0, kVideoWidth, kVideoHeight);
      const duration = image.duration || 0;
      image.close();
      const frame = new VideoFrame(canvas, { timestamp: time, duration: duration });
      // A key frame every ten seconds or so, where a player can start.
      encoder.encode(frame, { keyFrame: i % 180 === 0 });
      frame.close();
      time += duration;
      progress(i + 1, count);
      while (encoder.encodeQueueSize > 4) await new Promise(resolve => setTimeout(resolve, 1));
    }
    await encoder.flush();
    encoder.close();
    decoder.close();
    if (failure) throw failure;
    return new Blob([webm(chunks, time / 1000)], { type: 'video/webm' });
  }
  // A WebM file of one VP9 track: the chunks with their times in microseconds, duration in
  // milliseconds, the Matroska unit of its times.
  function webm(chunks, duration) {
    const bytes = parts => {
      const all = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
      let at = 0;
      for (const part of parts) {
        all.set(part, at);
        at += part.length;
      }
      return all;
    };
    const number = (value, length) => {
      const out = new Uint8Array(length);
      for (let i = length - 1; i >= 0; --i, value = Math.floor(value / 256)) out[i] = value % 256;
      return out;
    };
    const id = value =>
        number(value, value > 0xFFFFFF ? 4 : value > 0xFFFF ? 3 : value > 0xFF ? 2 : 1);
    // Every size in eight bytes: 0x01 and seven bytes of the length.
    const element = (name, ...body) => {
      const content = bytes(body);
      const size = number(content.length, 8);
      size[0] = 1;
      return bytes([id(name), size, content]);
    };
    const uint = (name, value) => element(name, number(value, 4));
    const text = (name, value) => element(name, new TextEncoder().encode(value));
    const float = (name, value) => {
      const out = new Uint8Array(8);
      new DataView(out.buffer).setFloat64(0, value);
      return element(name, out);
    };
    const clusters = [];
    let cluster = null;
    for (const chunk of chunks) {
      const ms = Math.round(chunk.time / 1000);
      if (!cluster || chunk.key || ms - cluster.start > 30000) {
        cluster = { start: ms, blocks: [uint(0xE7, ms)] };
        clusters.push(cluster);
      }
      const relative = ms - cluster.start;
      // Track 1, the time after the cluster's, and whether a player can start there.
      const head =
          new Uint8Array([0x81, (relative >> 8) & 0xFF, relative & 0xFF, chunk.key ? 0x80 : 0]);
      cluster.blocks.push(element(0xA3, head, chunk.data));
    }
    return bytes([
      element(0x1A45DFA3, uint(0x4286, 1), uint(0x42F7, 1), uint(0x42F2, 4), uint(0x42F3, 8),
              text(0x4282, 'webm'), uint(0x4287, 4), uint(0x4285, 2)),
      element(0x18538067,
              element(0x1549A966, uint(0x2AD7B1, 1000000), text(0x4D80, 'cartoon'),
                      text(0x5741, 'cartoon'), float(0x4489, duration)),
              element(0x1654AE6B,
                      element(0xAE, uint(0xD7, 1), uint(0x73C5, 1), uint(0x83, 1),
                              text(0x86, 'V_VP9'),
                              element(0xE0, uint(0xB0, kVideoWidth), uint(0xBA, kVideoHeight)))),
              ...clusters.map(c => element(0x1F43B675, ...c.blocks))),
    ]);
  }
  // The recording is downloaded, and its link stays below the screen to save it again.
  function offer(blob, name) {
    const link = $('savedgif');
    if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.textContent = name;
    $('saved').hidden = false;
    link.click();
  }
  $('savegif').addEventListener('click', () => {
    saveRecording(false);
    $('savegif').blur();
  });
  $('savevideo').addEventListener('click', () => {
    saveRecording(true);
    $('savevideo').blur();
  });

  // A show of the visitor's own, dropped on the page or picked with "Open show": the page starts
  // afresh on it, so that the program reads it as it reads a data.qpk at start-up, refusals and
  // all. Its bytes wait for the new page in the browser's IndexedDB, and this tab's
  // sessionStorage says that its pages play it; nothing leaves the machine. An address cannot
  // carry the file, so its "Copy link" is hidden.
  const kOwnShow = 'cartoon-own-show';
  function shows(mode, work) {
    return new Promise((resolve, reject) => {
      const open = indexedDB.open('cartoon', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('shows');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const db = open.result;
        const transaction = db.transaction('shows', mode);
        const request = work(transaction.objectStore('shows'));
        transaction.oncomplete = () => {
          db.close();
          resolve(request.result);
        };
        transaction.onerror = transaction.onabort = () => {
          db.close();
          reject(transaction.error);
        };
      };
    });
  }
  // The page's address without the settings of the run it played: the new show starts afresh.
  function freshAddress() {
    const kept = new URLSearchParams(location.search);
    for (const name of ['CARTOON_CLOCK', 'CARTOON_KEYS', 'CARTOON_PAUSE_AT', 't']) {
      kept.delete(name);
    }
    const query = kept.toString();
    return location.pathname + (query ? '?' + query : '');
  }
  function openShow(file) {
    if (!file) return;
    file.arrayBuffer()
        .then(bytes => shows('readwrite',
                             store => store.put({ name: file.name, bytes: bytes }, 'show')))
        .then(() => {
          sessionStorage.setItem(kOwnShow, file.name);
          location.assign(freshAddress());
        }, error => written('The show cannot be opened: ' + error));
  }
  // The visitor's show this tab plays, or null for the page's own.
  function ownShow() {
    if (typeof sessionStorage === 'undefined' || !sessionStorage.getItem(kOwnShow) ||
        typeof indexedDB === 'undefined') {
      return Promise.resolve(null);
    }
    return shows('readonly', store => store.get('show')).then(show => show || null, () => null);
  }
  $('open').addEventListener('click', () => {
    $('pick').value = '';
    $('pick').click();
    $('open').blur();
  });
  $('pick').addEventListener('change', () => openShow($('pick').files[0]));
  $('pageshow').addEventListener('click', () => {
    sessionStorage.removeItem(kOwnShow);
    location.assign(freshAddress());
  });
  function dragsFiles(event) {
    return event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
  }
  window.addEventListener('dragover', event => {
    if (!dragsFiles(event)) return;
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  window.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  window.addEventListener('drop', event => {
    document.body.classList.remove('dropping');
    if (!event.dataTransfer || !event.dataTransfer.files.length) return;
    event.preventDefault();
    openShow(event.dataTransfer.files[0]);
  });

  // The keys of the time controls, as the window has them: Pause or Ctrl+P always; the arrows
  // (with Shift, a second) and Home while paused. A request, or null for another key.
  function timeRequestOf(event) {
    if (event.code === 'Pause' || (event.code === 'KeyP' && event.ctrlKey)) {
      return event.repeat ? [] : [kind.toggle, 0];
    }
    if (!page.paused) return null;
    const step = event.shiftKey ? kind.seconds : kind.frames;
    if (event.code === 'ArrowRight') return [step, 1];
    if (event.code === 'ArrowLeft') return [step, -1];
    if (event.code === 'Home') return event.repeat ? [] : [kind.to, 0];
    return null;
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      const stage = $('stage');
      const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
      if (request) Promise.resolve(request.call(stage)).then(turnAcross, () => {});
    }
  }
  // A phone in full screen shows the 4:3 screen larger across; a browser without the lock, or
  // one that refuses it, keeps its orientation.
  function turnAcross() {
    try {
      screen.orientation.lock('landscape').catch(() => {});
    } catch (e) {}
  }

  // The screen at 1600 x 1200, as the window's screenshots: each pixel widened by whole numbers
  // (5 x 6 in mode 13h) and, for the text mode's 640 columns, averaged down to 1600.
  function saveScreen() {
    const source = pictureCanvas();
    const across = Math.ceil(1600 / source.width);
    const wide = document.createElement('canvas');
    wide.width = source.width * across;
    wide.height = 1200;
    const w = wide.getContext('2d');
    w.imageSmoothingEnabled = false;
    w.drawImage(source, 0, 0, wide.width, wide.height);
    const shot = document.createElement('canvas');
    shot.width = 1600;
    shot.height = 1200;
    const s = shot.getContext('2d');
    s.imageSmoothingEnabled = wide.width !== 1600;
    s.drawImage(wide, 0, 0, 1600, 1200);
    shot.toBlob(blob => {
      const link = document.createElement('a');
      link.download = 'cartoon-' + String(++page.shots).padStart(4, '0') + '.png';
      link.href = URL.createObjectURL(blob);
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  // Keys the page took for itself stay its own until they are let go, repeats included.
  const taken = new Set();
  window.addEventListener('keydown', event => {
    if (page.running && page.paused && !event.repeat &&
        (event.code === 'BracketLeft' || event.code === 'BracketRight')) {
      event.preventDefault();
      mark(event.code === 'BracketLeft' ? 'from' : 'to');
      return;
    }
    if (page.running) {
      const request = timeRequestOf(event);
      if (request) {
        event.preventDefault();
        if (request.length) {
          if (request[0] === kind.toggle) page.paused = !page.paused;
          ask(request[0], request[1]);
        }
        return;
      }
    }
    const usage = usages[event.code];
    if (usage === undefined) return;
    const fullScreenKey = event.code === 'F11' || (usage === kEnter && event.altKey);
    // Once the program has ended, Enter, Tab and the rest work the end's buttons as on any page.
    if (!page.running && !fullScreenKey && event.code !== 'F12') return;
    event.preventDefault();
    if (taken.has(event.code)) return;
    if (fullScreenKey) {
      taken.add(event.code);
      toggleFullScreen();
      return;
    }
    if (event.code === 'F12') {
      taken.add(event.code);
      saveScreen();
      return;
    }
    // Paused, no key reaches the program.
    if (!page.running || page.paused) return;
    showHint(false);
    page.keys.push(usage | (event.shiftKey ? 1 << 16 : 0) | (event.ctrlKey ? 1 << 17 : 0) |
                   (event.altKey ? 1 << 18 : 0) |
                   (event.getModifierState('CapsLock') ? 1 << 19 : 0) |
                   (event.getModifierState('NumLock') ? 1 << 20 : 0));
  });
  window.addEventListener('keyup', event => taken.delete(event.code));
  window.addEventListener('blur', () => taken.clear());
  // A tap or a click on the screen is Enter, so the show starts and ends on a phone; so is one
  // on the words that say so.
  function tapped() {
    if (!page.running || page.paused) return;
    showHint(false);
    page.keys.push(kEnter);
  }
  canvas.addEventListener('click', tapped);
  hint.addEventListener('click', tapped);
  $('fullscreen').addEventListener('click', toggleFullScreen);
  $('save').addEventListener('click', saveScreen);
  $('again').addEventListener('click', () => location.reload());
  $('plain').addEventListener('click', () => location.assign(location.pathname));

  // What the program writes, line by line: its console and the PC's own lines.
  let lastLine = '';
  function written(text) {
    const lines = $('lines');
    lines.textContent += text + '\n';
    lines.scrollTop = lines.scrollHeight;
    if (text.trim() !== '') lastLine = text;
  }

  // The end, over the PC's last screen: a setting the program refused (exit code 64) is in the
  // page's address, and playing again without the address's settings plays the show.
  const kBadSetting = 64;
  function ended(code, text) {
    page.running = false;
    showHint(false);
    setState('over');
    showControls();
    keepAwake(false);
    $('endtitle').textContent = code === 0 ? 'The show is over.' : 'The program stopped.';
    $('ending').textContent = text;
    $('plain').hidden = !(code === kBadSetting && location.search);
    $('end').hidden = false;
    // Enter plays again; the words above the button stay in sight.
    $('again').focus({ preventScroll: true });
  }

  Module.cartoonPage = page;
  Module.canvas = canvas;
  Module.print = written;
  Module.printErr = written;
  Module.onExit = code => {
    ended(code, 'The program ended with exit code ' + code + (lastLine ? ': ' + lastLine : ''));
  };
  Module.onAbort = what => ended(null, 'The program failed: ' + what);
  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    // index.html?CARTOON_CLOCK=virtual&CARTOON_KEYS=0:enter: the settings of the environment.
    new URLSearchParams(location.search).forEach((value, name) => (ENV[name] = value));
    // t=TICK, the moment of a link: the page opens paused there.
    const moment = new URLSearchParams(location.search).get('t');
    if (moment !== null) ENV.CARTOON_PAUSE_AT = moment;
    // The visitor's own show, or the show's archive beside the page; without it the program
    // says so on its screen.
    addRunDependency('data.qpk');
    const pageShow = () => fetch('data.qpk', { cache: 'no-cache' })
      .then(response => (response.ok ? response.arrayBuffer() : null))
      .catch(() => null);
    ownShow()
      .then(own => {
        if (!own) return pageShow();
        $('showname').textContent = own.name;
        $('ownname').textContent = own.name;
        $('own').hidden = false;
        $('link').hidden = true;
        return own.bytes;
      })
      .then(bytes => {
        if (bytes) {
          archive = new Uint8Array(bytes);
          FS.writeFile('data.qpk', archive);
        } else {
          // The program's wait is then for the key that ends it after its message.
          hint.textContent = 'Press Enter or tap the screen to go on';
        }
        removeRunDependency('data.qpk');
      });
  });
})();
