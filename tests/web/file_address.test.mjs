// The page opened from a file:// address, where browsers run none of its
// scripts but the inline one: it says that it must be served, with the one
// command that serves its folder, and that command does serve it. The site's
// own folder, and a copy in a folder whose name needs quoting for the shell.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { environment, launchBrowser, temporaryFolder, waitForStart } from './browser.mjs';

// The command run with port 0 for a free one rather than 8000, and the
// address it serves, from the line it prints once listening.
async function runServer(command) {
  const server = spawn('sh', ['-c', `exec ${command.replace(/ 8000$/, ' 0')}`], {
    env: { ...process.env, PYTHONUNBUFFERED: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let printed = '';
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no server after 10 s: ${printed}`)), 10000);
    const read = (chunk) => {
      printed += chunk;
      const match = /port (\d+)/.exec(printed);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    server.stdout.on('data', read);
    server.stderr.on('data', read);
    server.on('exit', (status) => reject(new Error(`the command ended (${status}): ${printed}`)));
  });
  return { url: `http://127.0.0.1:${port}/`, stop: () => server.kill() };
}

test('opened as a file, the page says how to serve it, and that serves it', async () => {
  const temporary = temporaryFolder();
  const browser = await launchBrowser();
  try {
    const copy = join(temporary.folder, "the page's copy");
    cpSync(environment('WEB_SITE_DIR'), copy, { recursive: true });
    for (const folder of [environment('WEB_SITE_DIR'), copy]) {
      const page = await browser.newPage();
      await page.goto(pathToFileURL(join(folder, 'index.html')).href);
      const shown = await page.evaluate(() => ({
        title: document.getElementById('song-name').textContent,
        error: document.getElementById('error').hidden ? '' : document.getElementById('error').textContent,
        command: document.querySelector('#error code')?.textContent,
      }));
      assert.equal(shown.title, 'The page must be served, not opened as a file', folder);
      assert.match(shown.error, /^Browsers run it only from a web server\. Serve its folder with python3 -m http\.server /);
      assert.match(shown.command, /^python3 -m http\.server --bind 127\.0\.0\.1 --directory .+ 8000$/);
      assert.ok(shown.error.endsWith(' and open http://127.0.0.1:8000/.'), shown.error);

      const server = await runServer(shown.command);
      try {
        const errors = [];
        page.on('pageerror', (error) => errors.push(String(error)));
        page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
        await page.goto(server.url);
        await waitForStart(page);
        assert.match(await page.$eval('#song-facts', (element) => element.textContent), /^song\.img · /);
        assert.deepEqual(errors, [], folder);
      } finally {
        server.stop();
        await page.close();
      }
    }
  } finally {
    await browser.close();
    temporary.remove();
  }
});
