// Waits for the GPU to finish what was asked of it so far, without holding
// the page: the fence is looked at between tasks, never waited on. Without a
// GPU the drawing runs on the same cores in another process, and any call
// that needs an answer from it (a shader's link status, a read) would stop
// the page until everything queued before it is drawn.
import type { AbstractEngine } from "@babylonjs/core";

const CHECK_MS = 8;

interface GlEngine {
  _gl: WebGL2RenderingContext;
}

export function gpuDone(engine: AbstractEngine): Promise<void> {
  const gl = (engine as unknown as GlEngine)._gl;
  const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!sync) return Promise.resolve();
  gl.flush();
  return new Promise((resolve, reject) => {
    const check = () => {
      const status = gl.clientWaitSync(sync, 0, 0);
      if (status === gl.TIMEOUT_EXPIRED) return void setTimeout(check, CHECK_MS);
      gl.deleteSync(sync);
      if (status === gl.WAIT_FAILED) reject(new Error("the GPU stopped answering"));
      else resolve();
    };
    check();
  });
}
