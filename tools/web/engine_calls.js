// The calls exemusic.wasm makes out to JavaScript, named here so that the
// link takes them for imports; engine.js gives them their bodies.
mergeInto(LibraryManager.library, {
  web_wave_progress: function (frames) {},
});
