// Talking to the server: JSON in and out, the session cookie rides along.
let endedHandler = () => {};

export function onSessionEnded(handler) { endedHandler = handler; }

export class ApiError extends Error {
  constructor(status, body) {
    super(body.error || body.message || `HTTP ${status}`);
    this.status = status;
    this.body = body;
  }
}

async function call(method, path, body) {
  const init = { method, credentials: 'same-origin', headers: {} };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const resp = await fetch(path, init);
  let data = {};
  try { data = await resp.json(); } catch { data = {}; }
  if (resp.status === 401 && data.state === 'ended') endedHandler(data);
  if (!resp.ok) throw new ApiError(resp.status, data);
  return data;
}

export const api = {
  get: (path) => call('GET', path),
  post: (path, body = {}) => call('POST', path, body),
  // Downloads go through the browser so that it saves the file under the server's name.
  download: (path) => { window.location.assign(path); },
};
