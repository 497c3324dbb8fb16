// One material for the whole cube: vertex colours for the solid parts, and
// the label atlas (tinted by the vertex colour) for the nine planes, told
// apart by a per-vertex flag so labels and geometry share one draw call.
import { Constants, ShaderMaterial, Scene, Texture } from "../babylon";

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
  vec4 look = vColor;
  if (vParticleID >= 1.0) {
    vec4 tex = texture2D(textureSampler, vUV);
    if (tex.a < 0.1) discard;
    look = tex * vColor;
  }
  // The cube is drawn without blending, so whatever alpha leaves here lands
  // in the canvas and lets the page behind it show through (a hovered face
  // turned into the page's colour and lost its word). The vertex colour
  // tints the face; its alpha only marks the hover look and stays out.
  gl_FragColor = vec4(look.rgb, 1.0);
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
