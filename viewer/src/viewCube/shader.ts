// One material for the whole cube: vertex colours for the solid parts, and
// the label atlas (tinted by the vertex colour) for the nine planes, told
// apart by a per-vertex flag so labels and geometry share one draw call.
import { Constants, ShaderMaterial, Scene, Texture } from "@babylonjs/core";

const VERTEX = `
precision highp float;
attribute vec3 position;
attribute vec3 normal;
attribute vec2 uv;
attribute vec4 color;
attribute float particleID;
uniform mat4 world;
uniform mat4 worldView;
uniform mat4 worldViewProjection;
varying vec2 vUV;
varying vec4 vColor;
varying float vParticleID;
void main(void) {
  vUV = uv;
  vColor = color;
  vParticleID = particleID;
  gl_Position = worldViewProjection * vec4(position, 1.0);
}
`;

const FRAGMENT = `
precision highp float;
varying vec2 vUV;
varying vec4 vColor;
varying float vParticleID;
uniform sampler2D textureSampler;
void main(void) {
  if (vParticleID < 1.0) {
    gl_FragColor = vColor;
    return;
  }
  vec4 tex = texture2D(textureSampler, vUV);
  if (tex.a < 0.1) discard;
  gl_FragColor = tex * vColor;
}
`;

export function createCubeMaterial(scene: Scene, labels: Texture): ShaderMaterial {
  const mat = new ShaderMaterial("shaderMat", scene, { vertexSource: VERTEX, fragmentSource: FRAGMENT }, {
    attributes: ["position", "normal", "uv", "color", "particleID"],
    uniforms: ["world", "worldView", "worldViewProjection"],
    samplers: ["textureSampler"],
  });
  mat.setTexture("textureSampler", labels);
  mat.alphaMode = Constants.ALPHA_ADD;
  return mat;
}
