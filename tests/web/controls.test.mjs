// The page's controls as a user meets them: nothing that looks usable before
// the player is ready, speed and BPM cleared by Stop, the arrows on the
// volume slider moving the volume, and the row heard kept in the middle of
// the pattern view whatever the window and whatever shows above the view.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { dropFile, openPage, temporaryFolder, waitForStart, writeTestModule } from './browser.mjs';

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Whether the page shows that it takes a file dragged over it, and whether
// it keeps the file's drop from the browser (which would leave the page to
// show the file).
function dragAndDrop(page, name, bytes) {
  return page.evaluate(
    (name, bytes) => {
      const event = (type) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], name));
        const dragEvent = new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true });
        document.body.dispatchEvent(dragEvent);
        return dragEvent;
      };
      event('dragover');
      const shown = document.body.classList.contains('dragging');
      return { shown, dropKept: event('drop').defaultPrevented };
    },
    name,
    [...bytes],
  );
}

test('until the player is ready, Choose a file and the drop zone are off', async () => {
  const temporary = temporaryFolder();
  const { page, errors, release, close } = await openPage({ holdEngine: true });
  try {
    const module = readFileSync(writeTestModule(temporary.folder));
    const picker = () =>
      page.evaluate(() => {
        const input = document.getElementById('file');
        return { disabled: input.disabled, opacity: Number(getComputedStyle(input.parentElement).opacity) };
      });
    assert.equal(await page.$eval('#song-name', (element) => element.textContent), 'Loading the player…');
    const loading = await picker();
    assert.equal(loading.disabled, true);
    assert.ok(loading.opacity < 1, 'and looks it');
    assert.deepEqual(await dragAndDrop(page, 'web-page-test.xm', module), { shown: false, dropKept: true });

    release();
    await waitForStart(page);
    // The drop while loading was refused, not kept for later.
    assert.match(await page.$eval('#song-facts', (element) => element.textContent), /^song\.img · /);
    assert.deepEqual(await picker(), { disabled: false, opacity: 1 });
    assert.deepEqual(await dragAndDrop(page, 'web-page-test.xm', module), { shown: true, dropKept: true });
    await page.waitForFunction(() => document.getElementById('song-facts').textContent.startsWith('web-page-test.xm'));
    assert.deepEqual(errors, []);
  } finally {
    await close();
    temporary.remove();
  }
});

test('Stop shows speed and BPM as the page shows them at load: –', async () => {
  const { page, errors, close } = await openPage();
  try {
    const tempo = () => page.evaluate(() => [document.getElementById('speed').textContent, document.getElementById('bpm').textContent]);
    assert.deepEqual(await tempo(), ['–', '–']);
    await page.click('#play');
    await page.waitForFunction(() => /^\d+$/.test(document.getElementById('bpm').textContent));
    assert.ok((await tempo()).every((text) => Number(text) > 0), 'heard while playing');
    await page.click('#stop');
    await page.waitForFunction(() => document.body.dataset.state === 'stopped');
    assert.deepEqual(await tempo(), ['–', '–']);
    await sleep(500);
    assert.deepEqual(await tempo(), ['–', '–'], 'and no block heard late shows them again');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('on the focused volume slider the arrows move the volume, not the order', async () => {
  const { page, errors, close } = await openPage();
  try {
    await page.click('#play');
    await page.waitForFunction(() => document.body.dataset.state === 'playing');
    // Every order the page asks the player for.
    await page.evaluate(() => {
      const sound = window.exemusic.page.sound;
      const ask = sound.requestOrder.bind(sound);
      window.ordersAsked = [];
      sound.requestOrder = (order) => {
        window.ordersAsked.push(order);
        ask(order);
      };
    });
    const volume = () =>
      page.evaluate(() => ({
        slider: document.getElementById('volume').value,
        shown: document.getElementById('volume-value').textContent,
        ordersAsked: window.ordersAsked,
      }));

    await page.focus('#volume');
    for (const key of ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowRight', 'ArrowRight']) await page.keyboard.press(key);
    assert.deepEqual(await volume(), { slider: '90', shown: '90', ordersAsked: [] });
    // Heard: the blocks played since report it.
    await sleep(1500);
    assert.deepEqual(await volume(), { slider: '90', shown: '90', ordersAsked: [] });
    // − works on the focused slider as anywhere, and the slider follows it.
    await page.keyboard.press('-');
    assert.deepEqual(await volume(), { slider: '86', shown: '86', ordersAsked: [] });

    // Away from the slider the arrows go on moving the order.
    await page.$eval('#volume', (element) => element.blur());
    await page.keyboard.press('ArrowRight');
    assert.deepEqual(await volume(), { slider: '86', shown: '86', ordersAsked: [1] });
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// Where the row heard is: its middle against the middle of the rows' part
// of the view, the rows above and below it, and whether the page fits the
// window (nothing to scroll to).
function rowPlace(page) {
  return page.evaluate(() => {
    const view = document.getElementById('pattern');
    const rows = [...view.querySelectorAll('.rows .row')];
    const current = rows.findIndex((row) => row.classList.contains('current'));
    const area = view.querySelector('.rows').getBoundingClientRect();
    const heard = rows[current].getBoundingClientRect();
    return {
      offCentre: Math.abs((heard.top + heard.bottom) / 2 - (area.top + area.bottom) / 2),
      above: current,
      below: rows.length - 1 - current,
      spare: area.height - rows.length * heard.height,
      rowHeight: heard.height,
      inWindow: heard.top >= 0 && heard.bottom <= window.innerHeight,
      highlighted: rows[current].querySelector('.number').textContent,
      row: view.dataset.row,
      pageFits: document.documentElement.scrollHeight <= window.innerHeight,
    };
  });
}

test('the row heard stays in the middle of the pattern view', async () => {
  const temporary = temporaryFolder();
  const { page, errors, close } = await openPage({ width: 1280, height: 900 });
  try {
    const module = writeTestModule(temporary.folder);
    await page.click('#play');
    await page.waitForFunction(() => Number(document.getElementById('pattern').dataset.row) > 0);
    const cases = [
      { what: 'a 1280 by 900 window', change: async () => {} },
      { what: 'a window too narrow for the channels', change: () => page.setViewport({ width: 700, height: 1000 }) },
      { what: 'a short window', change: () => page.setViewport({ width: 1280, height: 600 }) },
      {
        what: 'an error shown above the view',
        change: async () => {
          await dropFile(page, 'damaged.xm', readFileSync(module).subarray(0, 70));
          await page.waitForFunction(() => !document.getElementById('error').hidden);
        },
      },
      {
        what: 'a conversion report shown above the view',
        change: async () => {
          await dropFile(page, 'web-page-test.xm', readFileSync(module));
          await page.waitForFunction(() => !document.getElementById('report').hidden);
          // It plays on, as what it replaced was playing.
          await page.waitForFunction(() => Number(document.getElementById('pattern').dataset.row) > 0);
        },
      },
      { what: 'a tall window', change: () => page.setViewport({ width: 1280, height: 1400 }) },
    ];
    for (const { what, change } of cases) {
      await change();
      // The view fits itself once the browser has laid the page out anew.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const place = await rowPlace(page);
      const facts = `${what}: ${JSON.stringify(place)}`;
      assert.ok(place.offCentre <= 1, facts);
      assert.equal(place.above, place.below, facts);
      assert.ok(place.above >= 4, facts);
      assert.ok(place.spare >= 0 && place.spare < 2 * place.rowHeight, `the rows fill the view: ${facts}`);
      assert.ok(place.inWindow, facts);
      assert.equal(place.pageFits, true, `the page fits the window: ${facts}`);
      assert.equal(place.highlighted, place.row, facts);
    }
    assert.deepEqual(errors, []);
  } finally {
    await close();
    temporary.remove();
  }
});
