// Starts the system's Chromium under playwright-core (no browser is
// downloaded); where the pinned playwright-core cannot drive it, the
// failure names both versions.
'use strict';

const childProcess = require('child_process');
const { chromium } = require('playwright-core');

const playwrightVersion = require('playwright-core/package.json').version;

async function launchChromium(browserBinary, label) {
  // As root the browser runs without its sandbox; /dev/shm may be small.
  const launchArguments = ['--disable-dev-shm-usage'];
  if (process.getuid && process.getuid() === 0) launchArguments.push('--no-sandbox');
  let browser;
  try {
    browser = await chromium.launch({ executablePath: browserBinary, args: launchArguments });
  } catch (error) {
    const version = childProcess.spawnSync(browserBinary, ['--version']).stdout;
    throw new Error(`${String(version).trim() || browserBinary} did not start under ` +
      `playwright-core ${playwrightVersion}: ${error.message}`);
  }
  console.log(`[${label}] ${browser.version()}, playwright-core ${playwrightVersion}`);
  return browser;
}

module.exports = { launchChromium };
