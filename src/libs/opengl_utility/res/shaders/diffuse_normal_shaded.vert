#version 120
uniform mat4 projMatrix;
uniform mat4 viewMatrix;
attribute vec4 position;
attribute vec4 normal;
varying vec3 normv;
void main()
{
    normv = normalize(normal.xyz);
    gl_Position = projMatrix * viewMatrix * vec4(position.xyz, 1.0);
}
