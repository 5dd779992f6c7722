'use strict';

//  The zelmcheck module against a stub of what it uses of ENiGMA½: the
//  event emitter with its UserUpload event, file entries that get their
//  fileId and their file only after the event (as core/upload.js does it),
//  and FileEntry.removeEntry. Run with: node --test

const test = require('node:test');
const assert = require('node:assert');
const { EventEmitter } = require('node:events');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const paths = require('node:path');

const mod = require('./zelmcheck_uploads.js');

const UserUpload = 'codes.l33t.enigma.system.user_upload';

function stubEvents() {
    const events = new EventEmitter();
    events.getSystemEvents = () => ({ UserUpload });
    return events;
}

function quietLog() {
    const lines = [];
    const note = level => (obj, msg) => lines.push({ level, obj, msg });
    return { lines, info: note('info'), warn: note('warn'), error: note('error') };
}

//  An entry as upload.js hands it over: not yet persisted, its file not yet
//  moved into the storage directory.
function stubEntry(dir, fileName) {
    return {
        fileId: 0,
        fileName,
        get filePath() {
            return paths.join(dir, this.fileName);
        },
    };
}

const made = [];
process.on('exit', () => made.forEach(d => fs.rmSync(d, { recursive: true, force: true })));

function tempDir() {
    const dir = fs.mkdtempSync(paths.join(os.tmpdir(), 'zelmcheck-enigma-'));
    made.push(dir);
    return dir;
}

const exists = p => fs.existsSync(p);

test('waits for the entry and its file, keeps a pass, removes a rejection', async () => {
    const dir = tempDir();
    const clean = stubEntry(dir, 'CLEAN.ZIP');
    const infected = stubEntry(dir, 'INFECTED.ZIP');
    const calls = [];
    const removed = [];
    const execFile = (program, args, options, cb) => {
        const file = args[args.length - 1];
        calls.push({ program, args, options, inPlace: exists(file) });
        if (file.endsWith('INFECTED.ZIP')) {
            //  zelmcheck moves a rejected upload into the bad directory.
            fs.unlinkSync(file);
            const err = new Error('exit 1');
            err.code = 1;
            return cb(err, '{"verdict":"fail"}\n', '');
        }
        return cb(null, '{"verdict":"pass"}\n', '');
    };
    const events = stubEvents();
    const checkUpload = mod.attach(events, {
        settings: { badDir: '/srv/bad', config: '/etc/zelmor/zelmor.cfg', pollMs: 5, waitSeconds: 5 },
        execFile,
        fileExists: exists,
        removeEntry: (entry, options, done) => {
            removed.push({ entry, options });
            done(null);
        },
        log: quietLog(),
    });
    const judged = checkUpload({ user: {}, files: [clean, infected] });

    //  The move and the persist come later, one after the other.
    await new Promise(r => setTimeout(r, 30));
    assert.strictEqual(calls.length, 0, 'nothing run before the file is in place');
    fs.writeFileSync(paths.join(dir, 'CLEAN.ZIP'), 'clean');
    await new Promise(r => setTimeout(r, 30));
    assert.strictEqual(calls.length, 0, 'nothing run before the entry has its fileId');
    clean.fileId = 1;
    fs.writeFileSync(paths.join(dir, 'INFECTED.ZIP'), 'infected');
    infected.fileId = 2;
    await judged;

    assert.deepStrictEqual(
        calls.map(c => c.args),
        [
            ['--json', '--bad-dir', '/srv/bad', '--config', '/etc/zelmor/zelmor.cfg', '--',
                paths.join(dir, 'CLEAN.ZIP')],
            ['--json', '--bad-dir', '/srv/bad', '--config', '/etc/zelmor/zelmor.cfg', '--',
                paths.join(dir, 'INFECTED.ZIP')],
        ]
    );
    assert.ok(calls.every(c => c.program === '/usr/bin/zelmcheck' && c.inPlace));
    assert.ok(calls.every(c => c.options.shell === false));
    assert.deepStrictEqual(removed.map(r => r.entry.fileId), [2]);
    assert.deepStrictEqual(removed[0].options, { removePhysFile: false });
});

test('the UserUpload event starts the check', async () => {
    const dir = tempDir();
    const entry = stubEntry(dir, 'GAME.ZIP');
    entry.fileId = 7;
    fs.writeFileSync(entry.filePath, 'x');
    const events = stubEvents();
    const removedNow = new Promise(resolve => {
        mod.attach(events, {
            settings: { badDir: '/srv/bad', pollMs: 5, waitSeconds: 5 },
            execFile: (program, args, options, cb) => {
                const err = new Error('killed');
                err.code = null;
                err.signal = 'SIGKILL';
                cb(err, '', '');
            },
            fileExists: exists,
            removeEntry: (e, options, done) => {
                done(null);
                resolve(e);
            },
            log: quietLog(),
        });
    });
    events.emit(UserUpload, { user: {}, files: [entry] });
    //  A zelmcheck that was killed never reads as a pass.
    assert.strictEqual((await removedNow).fileId, 7);
});

test('an entry whose file was taken away before its check is removed', async () => {
    const dir = tempDir();
    const entry = stubEntry(dir, 'GONE.ZIP');
    entry.fileId = 9;
    const removed = [];
    const checkUpload = mod.createUploadChecker({
        settings: { badDir: '/srv/bad', pollMs: 5, waitSeconds: 5 },
        execFile: () => assert.fail('nothing there to check'),
        fileExists: exists,
        removeEntry: (e, options, done) => {
            removed.push(e.fileId);
            done(null);
        },
        log: quietLog(),
    });
    await checkUpload({ files: [entry] });
    assert.deepStrictEqual(removed, [9]);
});

test('an upload that never comes into place is reported, not checked', async () => {
    const dir = tempDir();
    const entry = stubEntry(dir, 'LOST.ZIP');
    let ran = false;
    const log = quietLog();
    const checkUpload = mod.createUploadChecker({
        settings: { badDir: '/srv/bad', pollMs: 5, waitSeconds: 0.05 },
        execFile: () => {
            ran = true;
        },
        fileExists: exists,
        removeEntry: () => assert.fail('nothing to remove'),
        log,
    });
    await checkUpload({ files: [entry] });
    assert.strictEqual(ran, false);
    assert.ok(log.lines.some(l => l.level === 'warn' && /never came into place/.test(l.msg)));
});

//  With the real execFile: a caller's name reaches the program as one word
//  and no shell ever sees it.
test('no shell sees an upload name', async () => {
    const dir = tempDir();
    const program = paths.join(dir, 'fake-zelmcheck');
    const argvFile = paths.join(dir, 'argv');
    fs.writeFileSync(
        program,
        `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done > '${argvFile}'\nexit 0\n`,
        { mode: 0o755 }
    );
    const name = 'a $(touch PWNED) `touch PWNED2`;b&.zip';
    const entry = stubEntry(dir, name);
    entry.fileId = 3;
    fs.writeFileSync(entry.filePath, 'x');
    const checkUpload = mod.createUploadChecker({
        settings: { badDir: '/srv/bad', program, pollMs: 5, waitSeconds: 5 },
        execFile: childProcess.execFile,
        fileExists: exists,
        removeEntry: () => assert.fail('a pass keeps its entry'),
        log: quietLog(),
    });
    await checkUpload({ files: [entry] });
    assert.deepStrictEqual(fs.readFileSync(argvFile, 'utf8').split('\n').slice(0, -1), [
        '--json', '--bad-dir', '/srv/bad', '--', entry.filePath,
    ]);
    assert.strictEqual(fs.existsSync(paths.join(dir, 'PWNED')), false);
    assert.strictEqual(fs.existsSync(paths.join(process.cwd(), 'PWNED')), false);
});
