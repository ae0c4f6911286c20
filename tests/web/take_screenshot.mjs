// The README's picture of the page: the embedded song playing for a few
// seconds in the page of WEB_SITE_DIR, saved as the PNG named on the command
// line (docs/web-page.png).
//   WEB_SITE_DIR=build-web node tests/web/take_screenshot.mjs docs/web-page.png
import { openPage } from './browser.mjs';

const [output] = process.argv.slice(2);
if (!output) {
  console.error('usage: take_screenshot.mjs OUT.png');
  process.exit(2);
}
const { page, errors, close } = await openPage({ width: 980, height: 620 });
try {
  await page.click('#play');
  await page.waitForFunction(() => document.body.dataset.state === 'playing');
  await new Promise((resolve) => setTimeout(resolve, 4000));
  await page.screenshot({ path: output });
  if (errors.length > 0) throw new Error(errors.join('\n'));
} finally {
  await close();
}
