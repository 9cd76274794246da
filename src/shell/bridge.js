// Page-side half of the bridge, injected before the page runs.
// Outgoing messages: window.webkit.messageHandlers.plovarin.postMessage(text)
// Incoming messages: window.__plovarin.receive(text), one JSON text per reply or event.
(function () {
  if (window.__plovarin) return;
  var nextCallback = 1;
  // Call ids keep growing across reloads of the page, so a late reply to a call of the page
  // before never settles a call of this one (a thousand ids per millisecond of its life).
  var nextCall = Date.now() * 1000 + 1;
  var callbacks = new Map();
  var pending = new Map();
  var listeners = new Map(); // event name -> Map(eventId -> callbackId)

  function post(text) {
    window.webkit.messageHandlers.plovarin.postMessage(text);
  }

  function transformCallback(callback, once) {
    var id = nextCallback++;
    callbacks.set(id, function (data) {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function invoke(cmd, args, options) {
    void options;
    var id = nextCall++;
    return new Promise(function (resolve, reject) {
      var message;
      try {
        message = JSON.stringify({ id: id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (e) {
        // Arguments that have no JSON form fail the call like any other error, as a text.
        reject(String(e));
        return;
      }
      pending.set(id, {
        resolve: function (value) {
          if (cmd === 'plugin:event|listen' && args && typeof value === 'number') {
            var byId = listeners.get(args.event);
            if (!byId) listeners.set(args.event, (byId = new Map()));
            byId.set(value, args.handler);
          }
          resolve(value);
        },
        reject: reject,
      });
      try {
        post(message);
      } catch (e) {
        pending.delete(id);
        reject(String(e));
      }
    });
  }

  function unregisterListener(event, eventId) {
    var byId = listeners.get(event);
    if (!byId) return;
    var cb = byId.get(eventId);
    byId.delete(eventId);
    if (byId.size === 0) listeners.delete(event);
    if (cb !== undefined) unregisterCallback(cb);
  }

  function receive(text) {
    var msg;
    try {
      msg = JSON.parse(text);
    } catch (e) {
      return;
    }
    if (msg && typeof msg.event === 'string') {
      var byId = listeners.get(msg.event);
      if (!byId) return;
      Array.from(byId.entries()).forEach(function (entry) {
        var cb = callbacks.get(entry[1]);
        if (cb) cb({ event: msg.event, payload: msg.payload, id: entry[0] });
      });
      return;
    }
    if (!msg || !pending.has(msg.id)) return;
    var call = pending.get(msg.id);
    pending.delete(msg.id);
    if (Object.prototype.hasOwnProperty.call(msg, 'err')) call.reject(msg.err);
    else call.resolve(msg.ok === undefined ? null : msg.ok);
  }

  Object.defineProperty(window, '__plovarin', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      unregisterListener: unregisterListener,
      receive: receive,
    }),
    configurable: false,
    writable: false,
  });
})();
