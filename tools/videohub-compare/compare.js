#!/usr/bin/env node
// Runs our router server (routerhost: the server on a simulated switcher) beside the
// independent server of the npm package videohub-server, sends both the same client blocks and
// prints their answers block by block, marking where they differ.
//
//   node tools/videohub-compare/compare.js [BUILD_DIR]      (default build)
//
// Everything listens on 127.0.0.1. videohub-server calls a connecting panel back on its
// configuration port 9991; a stand-in panel answers there so its sessions stay up.

'use strict'

const { spawn } = require('child_process')
const fs = require('fs')
const net = require('net')
const os = require('os')
const path = require('path')

const root = path.resolve(__dirname, '..', '..')
const buildDir = path.resolve(root, process.argv[2] || 'build')
const routerhost = path.join(buildDir, 'bin', 'routerhost')
const QUIET_MS = 400

let VideohubServer
try {
	VideohubServer = require('videohub-server')
} catch (e) {
	console.error('videohub-server is not installed: run tools/setup-deps.sh (or npm install in ' +
		__dirname + ')')
	process.exit(2)
}

const children = []
function cleanup() {
	for (const c of children) c.kill('SIGTERM')
}
process.on('exit', cleanup)

function freePort() {
	return new Promise((resolve, reject) => {
		const s = net.createServer()
		s.listen(0, '127.0.0.1', () => {
			const { port } = s.address()
			s.close(() => resolve(port))
		})
		s.on('error', reject)
	})
}

function firstLine(child) {
	return new Promise((resolve, reject) => {
		let out = ''
		child.stdout.on('data', (d) => {
			out += d.toString()
			const nl = out.indexOf('\n')
			if (nl >= 0) resolve(out.slice(0, nl))
		})
		child.on('exit', (code) => reject(new Error('exited with ' + code)))
	})
}

// A client that collects bytes; `exchange` sends and waits until the server has been quiet.
class Client {
	constructor(port) {
		this.buffer = ''
		this.socket = net.connect(port, '127.0.0.1')
		this.socket.on('data', (d) => (this.buffer += d.toString('utf8')))
		this.socket.on('error', () => {})
		this.closed = false
		this.socket.on('close', () => (this.closed = true))
	}
	async settle() {
		let last = -1
		while (last !== this.buffer.length) {
			last = this.buffer.length
			await new Promise((r) => setTimeout(r, QUIET_MS))
		}
		const got = this.buffer
		this.buffer = ''
		return got
	}
	async exchange(bytes) {
		this.socket.write(bytes)
		return this.settle()
	}
}

function blocks(text) {
	return text.split('\n\n').filter((b) => b.length > 0)
}

// Blocks of a dump by header, with their lines, for a side-by-side comparison.
function compareDumps(ours, theirs) {
	const a = blocks(ours)
	const b = blocks(theirs)
	const rows = []
	for (let i = 0; i < Math.max(a.length, b.length); i++) {
		const la = (a[i] || '').split('\n')
		const lb = (b[i] || '').split('\n')
		const same = a[i] === b[i]
		const shape = la[0] === lb[0] && la.length === lb.length
		rows.push({
			header: la[0] || lb[0],
			ours: `${la[0] || '-'} (${la.length - 1} lines)`,
			theirs: `${lb[0] || '-'} (${lb.length - 1} lines)`,
			verdict: same ? 'same' : shape ? 'same shape, other values' : 'differs',
			detail: same ? [] : la.map((l, k) => [l, lb[k]]).filter(([x, y]) => x !== y).slice(0, 4),
		})
	}
	return rows
}

const steps = [
	['ping', 'PING:\n\n'],
	['routing query', 'VIDEO OUTPUT ROUTING:\n\n'],
	['route one output', 'VIDEO OUTPUT ROUTING:\n1 2\n\n'],
	['route two outputs', 'VIDEO OUTPUT ROUTING:\n0 1\n3 0\n\n'],
	['route out of range', 'VIDEO OUTPUT ROUTING:\n99 0\n\n'],
	['route garbage', 'VIDEO OUTPUT ROUTING:\nx y\n\n'],
	['route with blanks and a tab', 'VIDEO OUTPUT ROUTING:\n 2\t3 \n\n'],
	['route to the Off input (8 on ours)', 'VIDEO OUTPUT ROUTING:\n2 8\n\n'],
	['input label', 'INPUT LABELS:\n0 Camera 1\n\n'],
	['output labels query', 'OUTPUT LABELS:\n\n'],
	['lock output 0', 'VIDEO OUTPUT LOCKS:\n0 O\n\n'],
	['route the locked output', 'VIDEO OUTPUT ROUTING:\n0 2\n\n'],
	['unlock output 0', 'VIDEO OUTPUT LOCKS:\n0 U\n\n'],
	['configuration query', 'CONFIGURATION:\n\n'],
	['device query', 'VIDEOHUB DEVICE:\n\n'],
	['unknown block', 'BOGUS BLOCK:\n\n'],
	['two blocks in one write', 'PING:\n\nVIDEO OUTPUT LOCKS:\n\n'],
	['CR LF line ends', 'PING:\r\n\r\n'],
]

async function main() {
	if (!fs.existsSync(routerhost)) {
		console.error(`no ${routerhost}: build first`)
		process.exit(2)
	}
	const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vh-compare-'))
	const env = { ...process.env, XDG_CONFIG_HOME: path.join(work, 'config'), QT_QPA_PLATFORM: 'offscreen' }

	// Ours: the router server on a simulated VGA-8x4 switcher (tools/videohub-compare/routerhost).
	const oursPort = await freePort()
	const host = spawn(routerhost, [String(oursPort)], { cwd: work, env })
	children.push(host)
	await firstLine(host)

	// Theirs, with a stand-in panel on the configuration port it calls back.
	const panel = net.createServer((s) => {
		s.on('error', () => {})
		s.write('SMART DEVICE:\nModel: Stand-in panel\nLabel: compare\nUnique ID: 0000000000AA\n' +
			'Input count: 8\nInputs across: 4\nInputs down: 2\n\n')
	})
	let panelUp = true
	await new Promise((resolve) => {
		panel.on('error', () => {
			panelUp = false
			resolve()
		})
		panel.listen(9991, '127.0.0.1', resolve)
	})
	const theirsPort = await freePort()
	const theirs = new VideohubServer()
	theirs.on('error', (e) => console.error('videohub-server:', e.message))
	theirs.start('127.0.0.1', theirsPort)
	await new Promise((r) => setTimeout(r, 200))

	const a = new Client(oursPort)
	const b = new Client(theirsPort)
	const dumpA = await a.settle()
	const dumpB = await b.settle()

	console.log(`ours: routerhost on 127.0.0.1:${oursPort}; theirs: videohub-server ` +
		`${require('videohub-server/package.json').version} on 127.0.0.1:${theirsPort}` +
		(panelUp ? '' : ' (port 9991 taken: no stand-in panel)'))
	console.log('\n== status dump, block by block')
	let differing = 0
	for (const row of compareDumps(dumpA, dumpB)) {
		console.log(`${row.verdict.padEnd(26)} ours ${row.ours.padEnd(34)} theirs ${row.theirs}`)
		for (const [x, y] of row.detail) console.log(`      ours ${JSON.stringify(x)}  theirs ${JSON.stringify(y)}`)
	}

	console.log('\n== answers')
	for (const [name, bytes] of steps) {
		const ra = await a.exchange(bytes)
		const rb = await b.exchange(bytes)
		const same = ra === rb
		if (!same) differing++
		console.log(`${same ? 'same   ' : 'DIFFERS'} ${name}: sent ${JSON.stringify(bytes)}`)
		if (!same) {
			console.log(`        ours   ${JSON.stringify(ra)}`)
			console.log(`        theirs ${JSON.stringify(rb)}`)
		}
	}
	console.log(`\n${differing} of ${steps.length} answers differ; connections: ours ` +
		`${a.closed ? 'closed' : 'open'}, theirs ${b.closed ? 'closed' : 'open'}`)
	a.socket.destroy()
	b.socket.destroy()
	theirs.destroy()
	panel.close()
	cleanup()
	fs.rmSync(work, { recursive: true, force: true })
	process.exit(0)
}

main().catch((e) => {
	console.error(e)
	cleanup()
	process.exit(2)
})
