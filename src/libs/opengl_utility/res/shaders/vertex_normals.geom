#version 150 compatibility
layout(triangles) in;
layout(line_strip, max_vertices = 6) out;
uniform mat4 projMatrix;
uniform mat4 viewMatrix;
uniform float scale;
in vec3 norm[];
void main()
{
    for (int i = 0; i < 3; ++i) {
        vec3 p = gl_in[i].gl_Position.xyz;
        gl_Position = projMatrix * viewMatrix * vec4(p, 1.0);
        EmitVertex();
        gl_Position = projMatrix * viewMatrix * vec4(p + norm[i] * scale, 1.0);
        EmitVertex();
        EndPrimitive();
    }
}
