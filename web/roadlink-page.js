// The page around the game: the loading indicator, the message when the game cannot run, the browser
// defaults a touch game turns off, and window.roadlink, the hooks for tests and tools:
//   roadlink.ready               true once the first frame is on the screen
//   roadlink.firstFrameMs        when that was, in milliseconds since navigation began
//   roadlink.failed              the message, when the game could not start or stopped
//   roadlink.state()             the game's state (the headless runner's final report object)
//   roadlink.renderRatio()       the 3D scene's pixels per CSS pixel now (at most 2, lower while frames are slow)
//   roadlink.screenPoint(x, z)   {x, y}: CSS pixels (page origin top-left) of the ground point (x, 0, z)
//   roadlink.controlRect(name)   {x, y, width, height} in CSS pixels (top-left origin): where a finger
//                                starts that control, within the viewport; null while it is not visible
//                                (a closed panel, switched off, off the screen) and for an unknown name.
//                                Names: "tap-to-play", "continue", "restart", "mode", "sound" (the
//                                tap-to-play screen's sound switch), "hud-sound" (the game's)
//   roadlink.safeArea()          {left, right, top, bottom}: the insets the game keeps clear, CSS pixels
//   roadlink.debug               true on a page opened with "?debug": every log line reaches the console
//                                (otherwise only warnings and errors do)
//
// It also keeps the game playable offline: the service worker (sw.js, made with the build) caches every
// file of the build, and a newer build that has been installed in the background takes over before the
// game's files load, never under a running game.
(function () {
  "use strict";

  var canvas = document.getElementById("canvas");
  var status = document.getElementById("status");
  var statusText = document.getElementById("status-text");

  function showStatus(text, failed) {
    statusText.textContent = text;
    status.classList.toggle("failed", !!failed);
    status.classList.remove("hidden");
  }

  // Drawable pixels (origin bottom-left) to CSS pixels of the page (origin top-left).
  function toPage(px, py) {
    var r = canvas.getBoundingClientRect();
    return {
      x: r.left + px * (r.width / canvas.width),
      y: r.top + (canvas.height - py) * (r.height / canvas.height),
    };
  }

  // The safe-area insets (CSS pixels), read from the page's measuring element when the screen changes.
  var safeProbe = document.getElementById("safe-area");
  var insets = { left: 0, right: 0, top: 0, bottom: 0 };
  function measureInsets() {
    if (!safeProbe) return;
    var s = getComputedStyle(safeProbe);
    insets = {
      left: parseFloat(s.paddingLeft) || 0,
      right: parseFloat(s.paddingRight) || 0,
      top: parseFloat(s.paddingTop) || 0,
      bottom: parseFloat(s.paddingBottom) || 0,
    };
  }
  measureInsets();
  window.addEventListener("load", measureInsets);
  window.addEventListener("resize", measureInsets);
  window.addEventListener("orientationchange", measureInsets);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", measureInsets);

  function hook(name, args) {
    if (!window.Module || !Module.calledRun) return null;
    var types = args.map(function (a) { return typeof a === "string" ? "string" : "number"; });
    return JSON.parse(Module.ccall(name, "string", types, args));
  }

  var debug = /(^|[?&])debug(=|&|$)/.test(location.search.slice(1));

  var roadlink = {
    debug: debug,
    ready: false,
    firstFrameMs: null,
    failed: null,
    state: function () {
      return hook("roadlink_state", []);
    },
    renderRatio: function () {
      return window.Module && Module.calledRun ? Module.ccall("roadlink_render_ratio", "number", [], []) : null;
    },
    screenPoint: function (x, z) {
      var p = hook("roadlink_screen_point", [x, z]);
      return p ? toPage(p[0], p[1]) : null;
    },
    safeArea: function () {
      return { left: insets.left, right: insets.right, top: insets.top, bottom: insets.bottom };
    },
    controlRect: function (name) {
      var r = hook("roadlink_control_rect", [String(name)]);
      if (!r) return null;
      var topLeft = toPage(r[0], r[1] + r[3]);
      var bottomRight = toPage(r[0] + r[2], r[1]);
      return {
        x: topLeft.x,
        y: topLeft.y,
        width: bottomRight.x - topLeft.x,
        height: bottomRight.y - topLeft.y,
      };
    },
  };
  window.roadlink = roadlink;

  function fail(message) {
    if (roadlink.failed) return;
    roadlink.failed = String(message);
    showStatus(roadlink.failed, true);
  }

  window.Module = {
    canvas: canvas,
    roadlinkDebug: debug,
    print: function (text) { if (debug) console.log(text); },
    printErr: function (text) { console.warn(text); },
    // The game waits for its content package before its main starts (and takes it from roadlinkPackage).
    preRun: [
      function () {
        if (content.bytes) {
          Module.roadlinkPackage = content.bytes;
          return;
        }
        Module.addRunDependency("roadlink.data");
        content.arrived = function () {
          Module.roadlinkPackage = content.bytes;
          Module.removeRunDependency("roadlink.data");
        };
      },
    ],
    roadlinkFirstFrame: function () {
      roadlink.firstFrameMs = performance.now();
      roadlink.ready = true;
      status.classList.add("hidden");
      registerServiceWorker();
    },
    roadlinkFailed: fail,
    roadlinkInset: function (side) {
      return [insets.left, insets.right, insets.top, insets.bottom][side] || 0;
    },
    onAbort: function (what) {
      fail("The game stopped unexpectedly" + (what ? ": " + what : "") + ". Reload the page to play again.");
    },
  };

  // The WebGL context is made now, while the game's files download (the page preloads them): the browser
  // takes tens of milliseconds for it, and as long again for a drawing buffer of a phone's size, all of it
  // waiting on its GPU process with nothing else to do. The game's own request then gets this
  // same context, so these are exactly the attributes the game asks for (WebCanvas::Open), and the canvas has
  // the size the game gives it (WebCanvas::UpdateSize: CSS pixels times the device's ratio, at most 2 or the
  // ?ratio=R from 1 to 4). Without WebGL this gets null, and the game says so itself.
  function makeContextEarly() {
    try {
      var cap = Number(new URLSearchParams(location.search).get("ratio") || NaN);
      var ratio = Math.min(window.devicePixelRatio || 1, cap >= 1 && cap <= 4 ? cap : 2);
      var box = canvas.getBoundingClientRect();
      canvas.width = Math.max(1, Math.round(Math.max(box.width, 1) * ratio));
      canvas.height = Math.max(1, Math.round(Math.max(box.height, 1) * ratio));
      canvas.getContext("webgl", {
        alpha: false, depth: true, stencil: false, antialias: true, premultipliedAlpha: true,
        preserveDrawingBuffer: false, powerPreference: "default", failIfMajorPerformanceCaveat: false,
      });
    } catch (e) {} // the game tries again, and reports what fails
  }
  makeContextEarly();

  // The content package (roadlink.data), fetched beside the game's script and .wasm (the page's preload has
  // it on its way already). Its first bytes give its size, from which the loading shows how far it has come.
  var content = { bytes: null, arrived: null };
  function fetchContent() {
    function failed() {
      fail("The game could not be loaded. Check the connection and reload the page.");
    }
    function done(bytes) {
      content.bytes = bytes;
      if (content.arrived) content.arrived();
    }
    fetch("roadlink.data")
      .then(function (response) {
        if (!response.ok) throw new Error("HTTP " + response.status);
        if (!response.body || !response.body.getReader)
          return response.arrayBuffer().then(function (b) {
            done(new Uint8Array(b));
          });
        var reader = response.body.getReader();
        var chunks = [];
        var got = 0;
        var size = 0;
        function next() {
          return reader.read().then(function (r) {
            if (r.done) {
              var bytes = new Uint8Array(got);
              for (var i = 0, at = 0; i < chunks.length; at += chunks[i].length, i++) bytes.set(chunks[i], at);
              return done(bytes);
            }
            chunks.push(r.value);
            got += r.value.length;
            var head = chunks[0];
            if (!size && head.length >= 12) size = (head[8] | (head[9] << 8) | (head[10] << 16) | (head[11] << 24)) >>> 0;
            if (size && !roadlink.ready && !roadlink.failed)
              showStatus("Loading " + Math.min(99, Math.floor((100 * got) / size)) + "%", false);
            return next();
          });
        }
        return next();
      })
      .catch(failed);
  }

  // The game's script is added here, after Module exists, so that it can never run before it.
  var started = false;
  function startGame() {
    if (started) return;
    started = true;
    fetchContent();
    var script = document.createElement("script");
    script.src = "roadlink.js";
    script.async = true;
    script.onerror = function () {
      fail("The game could not be loaded. Check the connection and reload the page.");
    };
    document.body.appendChild(script);
  }

  // Service workers need a secure context: localhost, or https. A phone that opens the game over plain http on
  // the local network plays it online only.
  var workers = "serviceWorker" in navigator && window.isSecureContext;

  // After the first frame, so that it never competes with the game's own start: the first visit installs the
  // worker; later ones ask the server whether there is a newer build (registering an unchanged worker again
  // would not), and so does a page left open, every hour. A newer build installs in the background and is
  // played from the next load on.
  function registerServiceWorker() {
    if (!workers) return;
    navigator.serviceWorker
      .getRegistration()
      .then(function (registration) {
        return registration || navigator.serviceWorker.register("sw.js");
      })
      .then(function (registration) {
        var check = function () {
          registration.update().catch(function () {}); // offline: try again later
        };
        if (registration.active) check();
        setInterval(check, 3600 * 1000);
      })
      .catch(function (e) {
        console.warn("The game cannot be kept for offline play: " + e);
      });
  }

  // A newer build that is installed and waiting takes over now, before any of the game's files load, and the
  // page loads again from it; otherwise the game starts from whatever serves it (the cache, or the network).
  if (workers) {
    navigator.serviceWorker.getRegistration().then(
      function (registration) {
        var waiting = registration && registration.waiting;
        if (!waiting || !navigator.serviceWorker.controller) return startGame();
        navigator.serviceWorker.addEventListener("controllerchange", function () {
          location.reload();
        });
        waiting.postMessage("activate");
        // Should the new build not take over (it may have been replaced meanwhile), play the one there is.
        setTimeout(startGame, 4000);
      },
      startGame,
    );
  } else {
    startGame();
  }

  // "Add to home screen" where the browser offers it, until the player first touches the game; an installed
  // game opens full screen (manifest.webmanifest) and is not offered again.
  var install = document.getElementById("install");
  var installPrompt = null;
  var touched = false;
  window.addEventListener("beforeinstallprompt", function (e) {
    e.preventDefault();
    if (touched) return;
    installPrompt = e;
    install.hidden = false;
  });
  window.addEventListener("appinstalled", function () {
    installPrompt = null;
    install.hidden = true;
  });
  install.addEventListener("click", function () {
    install.hidden = true;
    if (!installPrompt) return;
    installPrompt.prompt();
    installPrompt = null;
  });
  canvas.addEventListener("pointerdown", function () {
    touched = true;
    install.hidden = true;
  });

  // An error nobody caught while the game loads (its content could not be fetched, say) would otherwise leave
  // the loading indicator up for ever.
  window.addEventListener("error", function (e) {
    if (roadlink.ready) return;
    fail("The game could not be loaded (" + (e.message || "unknown error") + "). Reload the page to try again.");
  });

  // No page scrolling, zooming, text selection or long-press menu: the whole screen is the board.
  function prevent(e) { e.preventDefault(); }
  document.addEventListener("touchmove", prevent, { passive: false });
  document.addEventListener("gesturestart", prevent, { passive: false });
  document.addEventListener("dblclick", prevent, { passive: false });
  document.addEventListener("contextmenu", prevent);
  document.addEventListener("wheel", function (e) { if (e.ctrlKey) e.preventDefault(); }, { passive: false });
})();
