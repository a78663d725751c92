// File menu "Restart Lmr Services": the set-up page's status panel follows the restart (a message
// box says the end where the set-up page is not open).
export default {
  async open({ api, showMessage, wait }) {
    const status = document.getElementById('setupStatus');
    if (status) status.textContent = 'Restarting Lmr Services...';
    const r = await wait(api.post('/api/menu/RestartLmrServices'));
    if (status) status.textContent = r.message || '';
    else if (r.message) await showMessage(r.message);
  },
};
