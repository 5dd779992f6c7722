/* jslint node: true */
'use strict';

//
//  zelmcheck for ENiGMA½: every upload is checked by zelmcheck once it is in
//  the file base, and the entry of a rejected one is removed.
//
//  ENiGMA½ has no hook that can refuse an upload: it moves the files into
//  the area's storage directory and persists the entries *after* it emitted
//  its UserUpload event (core/upload.js does not wait for either), so this
//  module waits until an entry has its fileId (the file is moved before the
//  entry is persisted), then runs zelmcheck on its filePath, without a shell (upload names come
//  from callers). zelmcheck moves a rejected upload into the bad directory;
//  the entry is then removed from the file base (the file is not deleted).
//
//  Install: copy this file into ENiGMA½'s mods/ directory and add to
//  config.hjson:
//
//      zelmcheck: {
//          badDir: /opt/enigma-bbs/quarantine
//          //  optional: program (default /usr/bin/zelmcheck), config (the
//          //  zelmor.cfg; default zelmcheck's own), waitSeconds (default 600)
//      }
//
//  UNZIP=-C (and ZELMOR_CONFIG, the drive map) come from ENiGMA½'s own
//  environment: set them in the service that starts it.
//

const childProcess = require('child_process');
const fs = require('fs');
const paths = require('path');

exports.moduleInfo = {
    name: 'zelmcheck uploads',
    desc: 'Checks each upload with zelmcheck and removes rejected entries',
    author: 'zelmor',
};

const Defaults = {
    program: '/usr/bin/zelmcheck',
    config: null,
    badDir: null,
    waitSeconds: 600,
    pollMs: 500,
};

function delay(ms) {
    return new Promise(resolve => setTimeout(resolve, ms));
}

//  The entry's full path, or null while it has none (filePath throws for a
//  path that would leave the storage directory).
function entryPath(entry) {
    try {
        return entry.filePath;
    } catch (e) {
        return null;
    }
}

//  zelmcheck's words for one upload: the path is one argument, after "--",
//  so no name is ever read as an option.
function zelmcheckArguments(settings, filePath) {
    const args = ['--json', '--bad-dir', settings.badDir];
    if (settings.config) {
        args.push('--config', settings.config);
    }
    args.push('--', filePath);
    return args;
}

//  deps: { settings, execFile, fileExists, removeEntry, log }
//  Returns checkUpload(event): a promise settled once every file of the
//  event is judged.
function createUploadChecker(deps) {
    const settings = Object.assign({}, Defaults, deps.settings);
    const log = deps.log;

    //  upload.js moves the file first and persists the entry after it: once
    //  the entry has its fileId, its file was in place.
    async function waitUntilPersisted(entry) {
        const deadline = Date.now() + settings.waitSeconds * 1000;
        for (;;) {
            const filePath = entry.fileId ? entryPath(entry) : null;
            if (filePath) {
                return filePath;
            }
            if (Date.now() >= deadline) {
                return null;
            }
            await delay(settings.pollMs);
        }
    }

    function runZelmcheck(filePath) {
        return new Promise(resolve => {
            deps.execFile(
                settings.program,
                zelmcheckArguments(settings, filePath),
                { shell: false, windowsHide: true },
                (err, stdout, stderr) => {
                    //  0 passed; a number its exit status; anything else
                    //  (not started, ended by a signal) counts as untested.
                    const status = !err ? 0 : Number.isInteger(err.code) ? err.code : -1;
                    resolve({ status, stdout: String(stdout || ''), stderr: String(stderr || '') });
                }
            );
        });
    }

    function removeEntry(entry) {
        return new Promise(resolve => {
            deps.removeEntry(entry, { removePhysFile: false }, err => {
                if (err) {
                    log.error(
                        { fileId: entry.fileId, error: err.message },
                        'zelmcheck: could not remove the entry of a rejected upload'
                    );
                }
                resolve();
            });
        });
    }

    async function checkEntry(entry) {
        const filePath = await waitUntilPersisted(entry);
        if (!filePath) {
            log.warn(
                { fileId: entry.fileId, fileName: entry.fileName },
                'zelmcheck: the upload never came into place; not checked'
            );
            return;
        }
        if (!deps.fileExists(filePath)) {
            //  Taken away already (zelmcheck --watch over the storage
            //  directory rejected it): nothing may stay listed.
            log.warn({ filePath }, 'zelmcheck: upload gone before its check; removing its entry');
            return removeEntry(entry);
        }
        const result = await runZelmcheck(filePath);
        if (result.status === 0 && deps.fileExists(filePath)) {
            log.info({ filePath }, 'zelmcheck: upload passed');
            return;
        }
        log.warn(
            { filePath, status: result.status, verdict: result.stdout.trim() },
            'zelmcheck: upload rejected; removing its entry'
        );
        await removeEntry(entry);
    }

    return async function checkUpload(event) {
        for (const entry of (event && event.files) || []) {
            await checkEntry(entry);
        }
    };
}

//  Listens to ENiGMA½'s UserUpload event on `events`.
function attach(events, deps) {
    const checkUpload = createUploadChecker(deps);
    events.on(events.getSystemEvents().UserUpload, event => {
        checkUpload(event).catch(err => {
            deps.log.error({ error: err.message }, 'zelmcheck: checking an upload failed');
        });
    });
    return checkUpload;
}

exports.createUploadChecker = createUploadChecker;
exports.zelmcheckArguments = zelmcheckArguments;
exports.attach = attach;

exports.moduleInitialize = (initInfo, cb) => {
    //  ENiGMA½'s own modules, found from its main.js wherever mods/ is.
    const base = paths.dirname(require.main.filename);
    const Config = require(paths.join(base, 'core/config.js')).get;
    const FileEntry = require(paths.join(base, 'core/file_entry.js'));
    const Log = require(paths.join(base, 'core/logger.js')).log;

    const settings = Object.assign({}, Config().zelmcheck);
    if (!settings.badDir) {
        Log.error('zelmcheck: set zelmcheck.badDir in config.hjson; uploads are NOT checked');
        return cb(null);
    }
    attach(initInfo.events, {
        settings,
        execFile: childProcess.execFile,
        fileExists: p => {
            try {
                return fs.lstatSync(p).isFile();
            } catch (e) {
                return false;
            }
        },
        removeEntry: (entry, options, done) => FileEntry.removeEntry(entry, options, done),
        log: Log,
    });
    return cb(null);
};
